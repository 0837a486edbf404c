#!/usr/bin/env bash
# Real hosts against the built bundles, each step with its own processes and HOME.
#   chain.sh validate   LV2_BUNDLE         lv2_validate (no errors), lv2info's ports, the parameters' literals
#   chain.sh jalv       LV2_BUNDLE RENDER  jalv on a dummy JACK server: MIDI out recorded, every output captured
#   chain.sh jalv-presets LV2_BUNDLE       jalv lists the factory sessions as presets and plays the chosen one
#   chain.sh standalone APP SHOT.png RENDER  the standalone app under Xvfb, screenshot, closed by its button,
#                                          its settings file read by the render tool
#   chain.sh ardour LV2|VST3 BUNDLE RENDER  Ardour 7 headless: an export from mid-bar follows Ardour's transport
#   chain.sh ardour-outputs LV2|VST3 BUNDLE RENDER  Ardour 7: a track on its own output exports there, the rest on main
set -uo pipefail

step=$1
here=$(cd "$(dirname "$0")" && pwd)

# JACK keeps a registry of at most eight servers in /dev/shm, shared by the whole machine, and a server
# that ends uncleanly keeps its entry there for good: the JACK steps run with a /dev/shm of their own
# where it may (as root, or in a user namespace), so no run can fill the registry for another.
if [[ "$step" = jalv* ]] && [ -z "${ORLUNE_OWN_SHM:-}" ]; then
  for isolate in "unshare --mount --propagation private" "unshare --user --map-root-user --mount --propagation private"; do
    if $isolate true 2>/dev/null; then
      # shellcheck disable=SC2016 # expanded by the inner shell
      exec env ORLUNE_OWN_SHM=1 $isolate bash -c 'mount -t tmpfs tmpfs /dev/shm && exec bash "$@"' chain "$0" "$@"
    fi
  done
fi
export PYTHONDONTWRITEBYTECODE=1 # no __pycache__ beside the scripts
uri="https://orlune.example/plugins/sequencer"
work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
pids=()

# Ends the processes this script started, clients first, then the server; each by its PID. A JACK
# client can stay inside jack_client_close for good (seen with jalv on the dummy driver), so one that
# has not ended five seconds after its TERM is killed.
stop_started() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null || continue
    for _ in $(seq 50); do
      kill -0 "${pids[i]}" 2>/dev/null || break
      sleep 0.1
    done
    kill -KILL "${pids[i]}" 2>/dev/null
    wait "${pids[i]}" 2>/dev/null
  done
  pids=()
}

cleanup() {
  stop_started
  [ -n "${KEEP_WORK:-}" ] && echo "kept $work" || rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*"
  exit 1
}
# shellcheck source=standalone-lib.sh
source "$here/standalone-lib.sh"

# A copy of the bundle in a path without spaces: lv2_validate splits its arguments.
install_bundle() {
  mkdir -p "$work/lv2"
  cp -r "$1" "$work/lv2/orlune.lv2"
  export LV2_PATH="$work/lv2"
}

validate() {
  install_bundle "$1"
  # Inside the bundle, as lv2_validate passes its arguments unquoted, with the LV2 standard's
  # bundles on the path. The build mends what JUCE 7.0.5 writes, so every error is ours.
  export LV2_PATH="$work/lv2:/usr/lib/lv2"
  (cd "$work/lv2/orlune.lv2" && lv2_validate ./*.ttl) >"$work/validate.txt" 2>&1
  errors=$(grep -c '^error' "$work/validate.txt")
  warnings=$(grep -c '^warn' "$work/validate.txt")
  grep -A3 '^\(error\|warn\)' "$work/validate.txt"
  echo "lv2_validate: $errors errors, $warnings warnings"
  [ "$errors" -eq 0 ] || fail "lv2_validate found errors"

  lv2info "$uri" >"$work/info.txt" 2>&1 || fail "lv2info does not find $uri"
  # One line per port: its types and its symbol.
  ports=$(awk '/Port [0-9]+:/ { if (p != "") print p; p = ""; next } NF > 0 { p = p " " $NF } END { print p }' \
    "$work/info.txt")
  echo "$ports" | grep "AtomPort" | grep "InputPort" | grep -qE ' in( |$)' || fail "no atom input port 'in'"
  echo "$ports" | grep "AtomPort" | grep "OutputPort" | grep -qE ' out( |$)' || fail "no atom output port 'out'"
  # The main pair, then a pair per track, each pair a group named for its output; a host connects them all.
  audio=$(echo "$ports" | grep "AudioPort" | grep "OutputPort")
  [ "$(echo "$audio" | grep -c .)" -eq 34 ] || fail "not 34 audio outputs"
  echo "$audio" | grep -q "connectionOptional" && fail "an audio output a host may leave unconnected"
  grep -q "Name: *Track 16 Right" "$work/info.txt" || fail "the last audio output is not \"Track 16 Right\""
  for n in $(seq 16); do
    grep -q "lv2:name \"Track $n\"" "$work"/lv2/orlune.lv2/dsp.ttl || fail "no output group \"Track $n\""
  done
  [ "$(grep -c 'midi:MidiEvent' "$work"/lv2/orlune.lv2/dsp.ttl)" -ge 2 ] || fail "MIDI events not on both atom ports"
  echo "lv2info: MIDI in, MIDI out, the main stereo output and a stereo output per track"
  parameter_literals "$work"/lv2/orlune.lv2/dsp.ttl
}

# lv2_validate does not look at literal types. A parameter's range says what its literals are:
# atom:Float has decimal bounds; a switch (atom:Bool) and a choice (atom:Int) integer ones, and a
# choice's scale points are its plain values 0, 1, 2, ... in order, which its patch messages carry.
parameter_literals() {
  sordi "$1" >"$work/dsp.nt" 2>/dev/null || fail "sordi cannot read $1"
  awk -v range='<http://www.w3.org/2000/01/rdf-schema#range>' '
    function literal(o) { return o ~ /XMLSchema#(decimal|double|float)>$/ ? "decimal" : \
                                 o ~ /XMLSchema#integer>$/ ? "integer" : "other" }
    function number(o) { sub(/^"/, "", o); sub(/".*/, "", o); return o + 0 }
    $2 == range { kind[$1] = $3 ~ /atom#Float>$/ ? "Float" : $3 ~ /atom#Int>$/ ? "Int" : $3 ~ /atom#Bool>$/ ? "Bool" : "" }
    $2 ~ /lv2core#(default|minimum|maximum)>$/ { bound[++n] = $1 " " $2 " " $3 }
    $2 ~ /lv2core#scalePoint>$/ { point[$3] = $1 }
    $2 ~ /rdf-syntax-ns#value>$/ { value[++m] = $1 " " $3 }
    $2 ~ /rdf-schema#label>$/ { label[$1] = $3 }
    END {
      checked = bad = 0
      for (i = 1; i <= n; i++) {
        split(bound[i], f, " ")
        if (kind[f[1]] == "") continue
        checked++
        if (literal(f[3]) != (kind[f[1]] == "Float" ? "decimal" : "integer")) {
          print "bound of the wrong type for atom:" kind[f[1]] ": " bound[i]; bad++ }
      }
      for (i = 1; i <= m; i++) {
        split(value[i], f, " ")
        s = point[f[1]]
        points[s]++
        if (kind[s] != "Int" || literal(f[2]) != "integer" || (s SUBSEP number(f[2])) in seen) {
          print "scale point not a plain value of a choice: " s " " f[2]; bad++ }
        seen[s, number(f[2])] = 1
        named[s, label[f[1]]] = number(f[2])
      }
      for (k in seen) { split(k, f, SUBSEP); if (f[2] >= points[f[1]]) { print "scale point past the choice: " f[1] " " f[2]; bad++ } }
      # Spot checks of the order: the second swing feel, the last root, a scale in the middle.
      plug = "<https://orlune.example/plugins/sequencer:"
      if (named[plug "style>", "\"Tight\""] != 1 || named[plug "root>", "\"B\""] != 11 ||
          named[plug "scale>", "\"Dorian\""] != 3) { print "scale points out of order"; bad++ }
      for (s in kind) count[kind[s]]++
      print "parameter literals: " checked " bounds of " count["Float"] " numbers, " count["Bool"] \
            " switches and " count["Int"] " choices, " m " scale points; " bad " wrong"
      exit (count["Float"] == 0 || count["Bool"] == 0 || count["Int"] == 0 || bad > 0)
    }' "$work/dsp.nt" || fail "parameter literals do not match their ranges"
}

wait_for_port() {
  for _ in $(seq 50); do
    jack_lsp 2>/dev/null | grep -q "^$1\$" && return 0
    sleep 0.1
  done
  fail "JACK port $1 did not appear"
}

# jalv on a dummy JACK server of its own, fed from a fifo on descriptor 3 (it quits when that closes);
# its further arguments go to jalv.
jalv_start() {
  # JACK keeps eight server slots and frees a dead server's slot only for its own name, so the runs
  # share four names, each held by a lock while its server runs: up to four checkouts at once.
  local server=""
  for k in 0 1 2 3; do
    exec 4>"/tmp/orlune-ci-jack-$k.lock"
    flock -n 4 && server="orlune-ci-$k" && break
  done
  [ -n "$server" ] || fail "four JACK checks already run on this machine"
  export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1
  # The server ends with this script, however the script ends (a test's timeout kills it outright).
  setpriv --pdeathsig TERM jackd -n "$server" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
  pids+=($!)
  jack_wait -w -t 10 >/dev/null 2>&1 || fail "JACK server did not start: $(tail -n 3 "$work/jackd.log")"

  rm -f "$work/jalv.in"
  mkfifo "$work/jalv.in"
  # Line by line, so what jalv prints can be read while it runs.
  stdbuf -oL jalv -n orlune -x "$@" "$uri" <"$work/jalv.in" >"$work/jalv.log" 2>&1 &
  jalv_pid=$!
  pids+=($jalv_pid)
  exec 3>"$work/jalv.in"
  wait_for_port orlune:out
}

# One run of jalv with the routed session: the MIDI out into midi.txt and eight of its audio ports into
# capture.wav, from before the transport starts.
jalv_capture() {
  rm -f "$work/midi.txt" "$work/capture.wav"
  jalv_start -l "$work/state"
  outputs=$(jack_lsp | grep -c '^orlune:audio_out_')
  [ "$outputs" -eq 34 ] || fail "jalv shows $outputs audio outputs, not 34"
  echo "jalv: 34 audio ports, the main output's and one pair per track"

  jack_midi_dump midi-dump >"$work/midi.txt" 2>&1 3>&- & # without jalv's fifo, which must close for jalv to quit
  pids+=($!)
  wait_for_port midi-dump:input
  jack_connect orlune:out midi-dump:input

  # The main output (ports 1, 2), then tracks 1, 9 and 3 (ports 3, 4; 19, 20; 7, 8).
  ports=()
  for n in 1 2 3 4 19 20 7 8; do
    ports+=(-p "orlune:audio_out_$n")
  done
  (cd "$work" && jack_capture -d 3 -b 16 -dc -c 8 "${ports[@]}" -f wav capture.wav >"$work/capture.log" 2>&1) 3>&- &
  capture=$!
  sleep 0.3
  echo play | jack_transport >/dev/null
  wait "$capture"
  echo stop | jack_transport >/dev/null
  sleep 0.2
  exec 3>&-
  stop_started
}

# The starter session with the kick (track 1) and the bass (track 9) on their own outputs, through jalv's
# JACK ports: the MIDI out, and the main output, the kick's, the bass's and the clap's (track 3, on Main)
# captured from the transport's start. Each pair must carry just what the render tool's stems say it does.
jalv_run() {
  install_bundle "$1"
  render=$2
  "$render" --save-state "$work/starter.state" >/dev/null || fail "the render tool failed"
  /usr/bin/python3 "$here/session.py" route "$work/starter.state" "$work/routed.state" 0x101
  /usr/bin/python3 "$here/session.py" lv2-dir "$work/routed.state" "$work/state"
  "$render" --state "$work/routed.state" --bars 2 --tempo 120 --stems "$work/stems" >/dev/null || fail "no stems"

  # A JACK server on a busy machine may miss a cycle (an xrun, which cuts the capture) or drop a client
  # that missed its deadline: such a run is no measurement, and is tried again, up to three times.
  for try in 1 2 3; do
    jalv_capture
    [ "$(grep -c 'note on' "$work/midi.txt")" -gt 20 ] && ! grep -qi 'xrun' "$work/jackd.log" && break
    echo "jalv: the JACK server missed cycles or dropped a client (try $try)"
  done

  ons=$(grep -c 'note on' "$work/midi.txt")
  offs=$(grep -c 'note off' "$work/midi.txt")
  echo "jalv: $ons note-ons and $offs note-offs recorded"
  grep -q 'note on  (channel  0): pitch  36, velocity 118' "$work/midi.txt" || fail "no starter kick in the MIDI output"
  [ "$ons" -gt 20 ] || fail "too few notes"
  [ -s "$work/capture.wav" ] || fail "jack_capture wrote no audio"
  peak=$(/usr/bin/python3 "$here/wavfile.py" "$work/capture.wav")
  echo "jalv: captured audio peak $peak"
  /usr/bin/python3 -c "import sys; sys.exit(0 if 0.001 < float('$peak') <= 1.0 else 1)" ||
    fail "the built-in sounds are silent or out of range"

  # The kick's first sample is the transport's start: the stems begin there.
  start=$(PYTHONPATH="$here" /usr/bin/python3 -c "import sys; from wavfile import samples; c, v = samples(sys.argv[1]);
print(next(i // c for i in range(2, len(v), c) if abs(v[i]) > 1e-4))" "$work/capture.wav")
  for check in "0 03,04,05,07" "2 01" "4 09"; do
    set -- $check
    echo -n "jalv, outputs from capture channel $1: "
    /usr/bin/python3 "$here/outputs.py" "$work/capture.wav" "-$start" "$work/stems" "$2" "$1" ||
      fail "jalv's capture channel $1 does not carry tracks $2 alone"
  done
  PYTHONPATH="$here" /usr/bin/python3 -c "import sys; from wavfile import samples; c, v = samples(sys.argv[1]);
sys.exit(0 if all(x == 0.0 for x in v[6::c] + v[7::c]) else 1)" "$work/capture.wav" ||
    fail "the clap's own output is not silent while the clap plays on Main"
  echo "jalv: the clap's own output is silent (the clap is on Main)"
}

# The factory sessions in jalv's preset list, by name; the one chosen is what plays: its kick on channel
# 10, not the starter session's on channel 1.
jalv_presets() {
  install_bundle "$1"
  jalv_start
  jack_midi_dump midi-dump >"$work/midi.txt" 2>&1 3>&- & # without jalv's fifo, which must close for jalv to quit
  pids+=($!)
  wait_for_port midi-dump:input
  jack_connect orlune:out midi-dump:input
  echo presets >&3
  echo "preset $uri:factory-01" >&3
  sleep 1
  echo play | jack_transport >/dev/null
  sleep 2
  echo stop | jack_transport >/dev/null
  sleep 0.2
  exec 3>&- # jalv quits by itself, as in the run above, while the other clients still run

  files=$(ls "$work/lv2/orlune.lv2"/factory-*.ttl | wc -l)
  listed=$(grep -c "$uri:factory-[0-9]* (.* - .*)$" "$work/jalv.log")
  echo "jalv: $listed presets listed, $files factory sessions in the bundle"
  [ "$files" -ge 2 ] && [ "$listed" -eq "$files" ] || fail "jalv does not list every factory session"
  grep -q "$uri:factory-01 (House - Deep Four)" "$work/jalv.log" || fail "no House - Deep Four in jalv's presets"
  kicks=$(grep -c 'note on  (channel  9): pitch  36' "$work/midi.txt")
  starter=$(grep -c 'note on  (channel  0): pitch  36' "$work/midi.txt")
  echo "jalv: after the preset, $kicks kicks on channel 10 and $starter starter kicks on channel 1"
  [ "$kicks" -ge 3 ] && [ "$starter" -eq 0 ] || fail "the preset chosen in jalv does not play"
}

standalone() {
  app=$1 shot=$2 render=$3
  export XDG_CONFIG_HOME="$HOME/.config"
  standalone_open "$app" 1600x1000x24
  standalone_canvas "$shot"
  echo "standalone: window $win open, the editor's canvas at $cx $cy ($look), screenshot $shot"

  # The space bar reaches the editor (it toggles play); the app keeps running and still closes cleanly.
  xdotool windowactivate --sync "$win" 2>/dev/null || xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool key --window "$win" space
  sleep 0.5
  kill -0 "$app_pid" 2>/dev/null || fail "the app ended after the space bar"

  standalone_close
  echo "standalone: closed cleanly from its close button"

  # The session the app saved on quitting, in its settings file, is what the render tool plays.
  settings="$XDG_CONFIG_HOME/Orlune Sequencer.settings"
  "$render" --state "$settings" --info >"$work/info.txt" 2>&1 || fail "the render tool cannot read $settings"
  grep -q '^track 1: note 36 channel 1 .* sound Kick Analog steps on 4$' "$work/info.txt" ||
    fail "the render tool read another session from the settings file"
  echo "standalone: the render tool reads the session in its settings file"
}

# Ardour's tools run headless. JUCE opens display :0.0 when DISPLAY is unset, which may be another run's
# Xvfb that ends in the middle of an export ("X connection to :0.0 broken"): they get a display that
# cannot exist.
#
# The bundle where Ardour finds it; a new VST3 bundle is listed when Ardour first starts, and loads once its
# scanner has seen it.
ardour_install() {
  kind=$1 bundle=$(cd "$2" && pwd)
  if [ "$kind" = LV2 ]; then
    mkdir -p "$HOME/.lv2" && cp -r "$bundle" "$HOME/.lv2/"
  else
    mkdir -p "$HOME/.vst3" && cp -r "$bundle" "$HOME/.vst3/"
    DISPLAY=:none ardour7-lua "$here/ardour-session.lua" "$work/probe" "$kind" 0 1 >/dev/null 2>&1
    DISPLAY=:none LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner "$HOME/.vst3/$(basename "$bundle")" \
      >"$work/scan.log" 2>&1 || fail "Ardour's VST3 scanner rejects the bundle: $(tail -n 3 "$work/scan.log")"
  fi
}

# A session in DIR from FIRST to LAST, with the plug-in as ardour-session.lua makes it (its further arguments).
# Ardour's Lua interpreter now and then crashes as it quits: up to three tries.
ardour_session() {
  dir=$1 kind=$2
  shift 2
  for try in 1 2 3; do
    rm -rf "$dir"
    DISPLAY=:none ardour7-lua "$here/ardour-session.lua" "$dir" "$kind" "$@" >"$work/lua.log" 2>&1 && break
    [ "$try" -lt 3 ] || fail "no Ardour session: $(grep -i error "$work/lua.log" || tail -n 2 "$work/lua.log")"
  done
  grep "^ardour:" "$work/lua.log"
  sed -i 's/name="range1" \(.*\)flags="IsRangeMarker"/name="session" \1flags="IsSessionRange"/' "$dir/orlune.ardour"
  grep -q 'flags="IsSessionRange"' "$dir/orlune.ardour" || fail "the session has no range to export"
}

# Ardour renders a session with the plug-in on a MIDI track from beat 1.5 at 120 bpm (its default tempo).
# A plug-in that follows Ardour's position sounds like the render tool's output from the same beat.
ardour_run() {
  kind=$1 render=$3
  first=36000 last=$((36000 + 384000)) # beat 1.5, then four bars, at 48 kHz
  ardour_install "$kind" "$2"
  ardour_session "$work/session" "$kind" "$first" "$last"

  "$render" --bars 5 --tempo 120 --wav "$work/reference.wav" --float >/dev/null || fail "the render tool failed"
  ardour_export "$work/session" "$work/host.wav"
  echo -n "ardour $kind: "
  /usr/bin/python3 "$here/compare-audio.py" "$work/host.wav" "$work/reference.wav" "$first" ||
    fail "Ardour's $kind export does not follow the host's position"

  # Ardour saved the session after exporting it, with the plug-in's state as it keeps it: reopened,
  # the session sounds the same.
  ardour_export "$work/session" "$work/reopened.wav"
  echo -n "ardour $kind, session reopened: "
  /usr/bin/python3 "$here/compare-audio.py" "$work/reopened.wav" "$work/host.wav" 0 ||
    fail "the reopened $kind session sounds different"
  # The render tool reads the plug-in's state where Ardour keeps it: a VST3 chunk in the session file,
  # an LV2 state folder beside it.
  if [ "$kind" = LV2 ]; then saved=$(find "$work/session/plugins" -name state.ttl -printf '%h\n' | head -n 1); else
    saved="$work/session/orlune.ardour"; fi
  "$render" --state "$saved" --info >"$work/info.txt" 2>&1 || fail "the render tool cannot read $saved: $(cat "$work/info.txt")"
  grep -q '^track 1: note 36 channel 1 .* sound Kick Analog steps on 4$' "$work/info.txt" ||
    fail "the render tool read another session from $saved"
  echo "ardour $kind: the render tool reads the saved state in $(basename "$saved")"

  # A factory session from Ardour's preset list is what the saved session then holds.
  DISPLAY=:none ardour7-lua "$here/ardour-session.lua" "$work/preset" "$kind" 0 1 "House - Deep Four" >"$work/preset.log" 2>&1 ||
    fail "Ardour does not load the preset: $(grep -i -E 'error|assert' "$work/preset.log" | head -n 2)"
  grep "^ardour:" "$work/preset.log"
  if [ "$kind" = LV2 ]; then saved=$(find "$work/preset/plugins" -name state.ttl -printf '%h\n' | head -n 1); else
    saved="$work/preset/orlune.ardour"; fi
  "$render" --state "$saved" --info >"$work/info.txt" 2>&1 || fail "the render tool cannot read $saved"
  grep -q '^track 1: note 36 channel 10 .* sound Kick Analog steps on 4$' "$work/info.txt" ||
    fail "the session Ardour saved after the preset is not House - Deep Four"
  echo "ardour $kind: the saved session is the preset's"
}

# The starter session with the kick (track 1) on its own output. With the track's own pair wired as a user
# wires it in Ardour (the plug-in's pins to the track's outputs 3 and 4), the master hears either the main
# pair, which carries every playing track but the kick, or that pair, which carries the kick alone: told
# apart by the render tool's stems of the same bars. VST3 with the plug-in's track outputs left off (as
# Ardour leaves a bus no pin uses), the kick plays on the main output, exactly as with every track on Main.
ardour_outputs() {
  kind=$1 render=$3
  first=0 last=384000 # four bars from the start, so every note the stems hold starts inside the export
  ardour_install "$kind" "$2"
  "$render" --save-state "$work/starter.state" >/dev/null || fail "the render tool failed"
  /usr/bin/python3 "$here/session.py" route "$work/starter.state" "$work/kick.state" 1
  "$render" --state "$work/kick.state" --bars 4 --tempo 120 --stems "$work/stems" >/dev/null || fail "no stems"
  playing=$(cd "$work/stems" && ls | cut -c1-2 | tr '\n' ,)
  rest=${playing#01,}
  for heard in main own; do
    ardour_session "$work/$heard" "$kind" "$first" "$last" "" 1 "$heard"
    /usr/bin/python3 "$here/session.py" ardour "$work/$heard" "$work/kick.state"
    ardour_export "$work/$heard" "$work/$heard.wav"
  done
  echo -n "ardour $kind, main output: "
  /usr/bin/python3 "$here/outputs.py" "$work/main.wav" "$first" "$work/stems" "${rest%,}" ||
    fail "Ardour's $kind export of the main output does not carry every track but the kick"
  echo -n "ardour $kind, the kick's own output: "
  /usr/bin/python3 "$here/outputs.py" "$work/own.wav" "$first" "$work/stems" 01 ||
    fail "Ardour's $kind export of the kick's output does not carry the kick alone"

  [ "$kind" = VST3 ] || return 0
  for state in starter kick; do
    ardour_session "$work/off-$state" "$kind" "$first" "$last"
    /usr/bin/python3 "$here/session.py" ardour "$work/off-$state" "$work/$state.state"
    ardour_export "$work/off-$state" "$work/off-$state.wav"
  done
  PYTHONPATH="$here" /usr/bin/python3 -c "import sys; from wavfile import samples; a, b = samples(sys.argv[1]), samples(sys.argv[2]);
sys.exit(0 if a == b and max(map(abs, a[1])) > 0.01 else 1)" "$work/off-kick.wav" "$work/off-starter.wav" ||
    fail "with the track outputs off, the kick on its own output does not sound as on Main"
  echo "ardour $kind, track outputs off: the kick's session exports the same samples as with every track on Main"
}

# A small share of Ardour's exports abort in its cleanup: up to three tries.
ardour_export() {
  for _ in 1 2 3; do
    rm -f "$2"
    DISPLAY=:none ardour7-export -b float -o "$2" "$1" orlune >"$work/export.log" 2>&1 && [ -s "$2" ] && return 0
  done
  fail "Ardour exported nothing: $(tail -n 3 "$work/export.log")"
}

case "$step" in
  validate) validate "$2" ;;
  jalv) jalv_run "$2" "$3" ;;
  jalv-presets) jalv_presets "$2" ;;
  standalone) standalone "$2" "$3" "$4" ;;
  ardour) ardour_run "$2" "$3" "$4" ;;
  ardour-outputs) ardour_outputs "$2" "$3" "$4" ;;
  *) fail "unknown step $step" ;;
esac
