-- A headless Ardour session with one MIDI track playing the plug-in, and a range to export; with a
-- preset's label, that preset loaded from Ardour's preset list.
--   ardour7-lua ardour-session.lua DIR LV2|VST3 FIRST_SAMPLE LAST_SAMPLE [PRESET]
-- The range is stored as an ordinary range marker; the caller makes it the session range,
-- which this version's Lua bindings cannot set.
local dir, kind, first, last, label = arg[1], arg[2], tonumber(arg[3]), tonumber(arg[4]), arg[5]

AudioEngine:set_backend("None (Dummy)", "", "")
AudioEngine:set_sample_rate(48000)
AudioEngine:set_buffer_size(256)
assert(AudioEngine:start(false) == 0, "the dummy audio engine did not start")

local session = assert(create_session(dir, "orlune", 48000), "no session")
local lv2 = kind == "LV2"
local info = ARDOUR.LuaAPI.new_plugin_info(lv2 and "https://orlune.example/plugins/sequencer" or "Orlune Sequencer",
  lv2 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3)
assert(not info:isnil(), "Ardour does not find the " .. kind .. " plug-in")

local midi, audio = ARDOUR.DataType("midi"), ARDOUR.DataType("audio")
local tracks = session:new_midi_track(ARDOUR.ChanCount(midi, 1), ARDOUR.ChanCount(audio, 2), true, info, nil, nil,
  1, "Orlune", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
assert(tracks:size() == 1, "no track")
-- Ardour connects a new track to the master bus from another thread, which may not have run
-- before the session is saved: the outputs are connected here.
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
  for c = 0, 1 do
    local port = track:output():audio(c)
    local to = master:audio(c):name()
    if not port:connected_to(to) then
      assert(port:connect(to) == 0, "cannot connect " .. port:name() .. " to " .. to)
    end
    assert(port:connected_to(to), port:name() .. " does not reach " .. to)
  end
end

session:locations():add_range(Temporal.timepos_t(first), Temporal.timepos_t(last))
session:save_state("", false, false, false, false, false)
close_session()
