-- A headless Ardour session with one MIDI track playing the plug-in, and a range to export; with a
-- preset's label, that preset loaded from Ardour's preset list.
--   ardour7-lua ardour-session.lua DIR LV2|VST3 FIRST_SAMPLE LAST_SAMPLE [PRESET [TRACK main|own]]
-- The range is stored as an ordinary range marker; the caller makes it the session range,
-- which this version's Lua bindings cannot set. With TRACK, the Ardour track gets four outputs: the
-- plug-in's main pair and that track's own output pair, and the master bus hears one of the two.
local dir, kind, first, last = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4])
local label = (arg[5] or "") ~= "" and arg[5] or nil
local own, heard = tonumber(arg[6] or "0"), arg[7] or "main"

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the dummy audio engine did not start")

local session = assert(create_session(dir, "orlune", 48000), "no session")
local lv2 = kind == "LV2"
local info = ARDOUR.LuaAPI.new_plugin_info(lv2 and "https://orlune.example/plugins/sequencer" or "Orlune Sequencer",
  lv2 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3)
assert(not info:isnil(), "Ardour does not find the " .. kind .. " plug-in")

-- The track's outputs are connected below and nowhere else: Ardour's own connection of a new track to the
-- master bus runs on another thread, and could land after (and beside) these.
ARDOUR.config():set_output_auto_connect(ARDOUR.AutoConnectOption.ManualConnect)
local midi, audio = ARDOUR.DataType("midi"), ARDOUR.DataType("audio")
local tracks = session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), true, info, nil, nil,
  1, "Orlune", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track")
local master = session:master_out():input()
for track in tracks:iter() do
  print("ardour: " .. kind .. " plug-in loaded as \"" .. track:nth_plugin(0):name() .. "\"")
  if label then
    local plugin = track:nth_plugin(0):to_insert():plugin(0)
    local preset = plugin:preset_by_label(label)
    assert(preset, "no preset \"" .. label .. "\" in Ardour's list")
    assert(plugin:load_preset(preset), "Ardour cannot load the preset \"" .. label .. "\"")
    print("ardour: " .. kind .. " preset \"" .. label .. "\" loaded")
  end
  local from = 0
  if own > 0 then
    -- The plug-in's pins as a user sets them: main pair to outputs 1 and 2, the track's pair to 3 and 4.
    local plugin = track:nth_plugin(0)
    assert(track:customize_plugin_insert(plugin, 1, ARDOUR.ChanCount(audio, 4), ARDOUR.ChanCount(midi, 1)),
      "the plug-in's outputs cannot be set to four")
    local insert = plugin:to_insert()
    local map = insert:output_map(0)
    map:set(audio, 2 * own, 2)
    map:set(audio, 2 * own + 1, 3)
    insert:set_output_map(0, map)
    assert(track:output():n_ports():n_audio() == 4, "the track has no four outputs")
    -- Four channels to four outputs each as they are: no panner spreads them over each other.
    track:panner_shell():set_bypassed(true)
    if heard == "own" then from = 2 end
    print("ardour: track " .. own .. "'s output on the track's outputs 3 and 4, the master hears " ..
      (heard == "own" and "those" or "the main pair"))
  end
  for c = 0, 1 do
    local port = track:output():audio(from + c)
    local to = master:audio(c):name()
    if not port:connected_to(to) then
      assert(port:connect(to) == 0, "cannot connect " .. port:name() .. " to " .. to)
    end
    assert(port:connected_to(to), port:name() .. " does not reach " .. to)
  end
  for c = 0, track:output():n_ports():n_audio() - 1 do
    local port = track:output():audio(c)
    assert(port:connected() == (c >= from and c < from + 2), port:name() .. " is connected where it should not be")
  end
end

session:locations():add_range(Temporal.timepos_t(first), Temporal.timepos_t(last))
session:save_state("", false, false, false, false, false)
close_session()
