-- A headless Ardour session with the plug-in on a MIDI track, one of its presets loaded by its label from
-- Ardour's preset list, and the session saved.
--   ardour7-lua ardour-preset.lua DIR LV2|VST3 LABEL
local dir, kind, label = arg[1], arg[2], arg[3]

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
for track in tracks:iter() do
  local plugin = track:nth_plugin(0):to_insert():plugin(0)
  local preset = plugin:preset_by_label(label)
  assert(preset, "no preset \"" .. label .. "\" in Ardour's list")
  assert(plugin:load_preset(preset), "Ardour cannot load the preset \"" .. label .. "\"")
  print("ardour: " .. kind .. " preset \"" .. label .. "\" loaded")
end
session:save_state("", false, false, false, false, false)
close_session()
