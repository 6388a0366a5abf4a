-- Run by ardour7-lua: makes a session (path and plug-in URI from the
-- environment), puts the LV2 plug-in on a stereo track and prints what
-- Ardour holds for each control, at the defaults and after each preset:
--     state <TAB> control name <TAB> value <TAB> the scale point's label at that value, or BLANK
-- The label is looked up by the value, as Ardour's generic editor picks the
-- entry of a list to show.
local uri = os.getenv ("KESTROVAN_URI")
local presets = os.getenv ("KESTROVAN_PRESETS")
local s = create_session (os.getenv ("KESTROVAN_SESSION"), "lists", 48000)
assert (s, "no session")
local tracks = Session:new_audio_track (2, 2, nil, 1, "t", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
local plugin = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
assert (not plugin:isnil (), "no plug-in " .. uri)
tracks:front ():add_processor_by_index (plugin, 0, nil, true)
local insert = plugin:to_insert ()
local p = insert:plugin (0)
print ("maker\t" .. p:maker ())

local function dump (state)
  for j = 0, p:parameter_count () - 1 do
    if p:parameter_is_control (j) and p:parameter_is_input (j) then
      local _, t = p:get_parameter_descriptor (j, ARDOUR.ParameterDescriptor ())
      local d = t[2]
      local control = insert:to_automatable ():automation_control (
        Evoral.Parameter (ARDOUR.AutomationType.PluginAutomation, 0, j), false)
      local value = control:get_value ()
      local points = ARDOUR.LuaAPI.desc_scale_points (d)
      local shown = "-"
      if points and next (points) then
        shown = "BLANK"
        for label, v in pairs (points) do
          if v == value then shown = label end
        end
      end
      print (state .. "\t" .. d.label .. "\t" .. string.format ("%.9g", value) .. "\t" .. shown)
    end
  end
end

dump ("defaults")
for label in string.gmatch (presets, "[^\n]+") do
  local record = p:preset_by_label (label)
  assert (record, "no preset " .. label)
  assert (p:load_preset (record), "preset " .. label .. " does not load")
  dump (label)
end
Session:save_state ("", false, false, false, false, false)
close_session ()
