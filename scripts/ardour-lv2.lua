-- ardour-lv2.lua: run by ardour7-lua (Ardour 7's headless Lua session tool) for scripts/ardour-check.sh.
-- Puts the LV2 build of Zelka on a MIDI track of a session on the Dummy backend and prints what it
-- sees as "ZK_*" lines for the shell script to judge.
--
--   ZK_MODE=create  new session; a chord (levels before, during, after); a program change by MIDI;
--                   a control changed by the host; the chord again; the session saved
--   ZK_MODE=reload  the saved session loaded in a new process; the control read back; the chord again;
--                   the control one step further and the session saved once more (Ardour keeps a new
--                   state of the plug-in: the sound as it reloaded it)
-- Environment: ZK_SESSION_DIR, ZK_URI, ZK_PROGRAM (0-based), ZK_CONTROL (a control's name),
-- ZK_VALUE (its new value, in its own units).

local function env (k, d) local v = os.getenv (k); if v == nil or v == "" then return d end; return v end
local MODE = env ("ZK_MODE", "create")
local DIR = env ("ZK_SESSION_DIR")
local URI = env ("ZK_URI", "urn:morvane:zelka")
local PROGRAM = tonumber (env ("ZK_PROGRAM", "1"))
local CONTROL = env ("ZK_CONTROL", "Main Volume")
local VALUE = tonumber (env ("ZK_VALUE", "-11.2"))

local function die (msg) print ("ZK_ERROR " .. msg); quit (); error (msg) end

if not AudioEngine:set_backend ("None (Dummy)", "", "") then die ("no Dummy backend") end

local track, proc, ins, plug

local function find_control ()
	-- Ardour numbers the control ports from 0 (set/get_processor_param); the descriptors go by port.
	local n = 0
	for port = 0, plug:parameter_count () - 1 do
		local d = ARDOUR.ParameterDescriptor ()
		local _, t = plug:get_parameter_descriptor (port, d)
		if port >= 4 then
			if t[2].label == CONTROL then return n end
			n = n + 1
		end
	end
	die ("no control named " .. CONTROL)
end

local parser = ARDOUR.RawMidiParser ()
local function send (bytes)
	for _, b in ipairs (bytes) do
		if parser:process_byte (b) then
			ins:write_immediate_event (Evoral.EventType.MIDI_EVENT, parser:buffer_size (), parser:midi_buffer ())
		end
	end
end

-- The loudest peak of the track's audio outputs over ms milliseconds, in dBFS (meter 0 is the MIDI).
local function level (ms)
	local loudest = -200
	for _ = 1, ms // 50 do
		ARDOUR.LuaAPI.usleep (50000)
		for c = 1, 2 do
			local v = track:peak_meter ():meter_level (c, ARDOUR.MeterType.MeterPeak)
			if v > loudest then loudest = v end
		end
	end
	return loudest
end

local function chord (tag)
	local notes = { 48, 60, 64, 67 }
	for _, n in ipairs (notes) do send ({ 0x90, n, 100 }) end
	print (string.format ("ZK_LEVEL %s %.2f", tag, level (1000)))
	for _, n in ipairs (notes) do send ({ 0x80, n, 0 }) end
	level (1500)  -- the release dies away
end

if MODE == "create" then
	if not create_session (DIR, "zelka", 48000) then die ("create_session failed") end
	local pi = ARDOUR.LuaAPI.new_plugin_info (URI, ARDOUR.PluginType.LV2)
	if pi:isnil () then die ("Ardour does not know " .. URI .. " (LV2_PATH?)") end
	local tl = Session:new_midi_track (ARDOUR.ChanCount (ARDOUR.DataType ("midi"), 1),
		ARDOUR.ChanCount (ARDOUR.DataType ("audio"), 2), true, pi, nil, nil, 1, "Synth",
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false)
	if tl:size () ~= 1 then die ("new_midi_track failed") end
	track = tl:front ()
	proc = track:nth_plugin (0)
	ins = proc:to_insert ()
	plug = ins:plugin (0)
	print (string.format ("ZK_PLUGIN name=%q ports=%d", plug:name (), plug:parameter_count ()))
	print (string.format ("ZK_LEVEL silence %.2f", level (500)))
	chord ("default")
	-- A program change by MIDI (the host's ports know nothing of it), then a control the host moves.
	send ({ 0xC0, PROGRAM })
	level (800)
	local which = find_control ()
	if not ARDOUR.LuaAPI.set_processor_param (proc, which, VALUE) then die ("could not set " .. CONTROL) end
	level (300)
	print (string.format ("ZK_CONTROL %s %.3f", CONTROL, ARDOUR.LuaAPI.get_processor_param (proc, which, true)))
	chord ("changed")
else
	if not load_session (DIR, "zelka") then die ("load_session failed") end
	track = Session:route_by_name ("Synth"):to_track ()
	if track:isnil () then die ("no track Synth") end
	proc = track:nth_plugin (0)
	ins = proc:to_insert ()
	plug = ins:plugin (0)
	print (string.format ("ZK_PLUGIN name=%q ports=%d", plug:name (), plug:parameter_count ()))
	level (500)
	local which = find_control ()
	print (string.format ("ZK_CONTROL %s %.3f", CONTROL, ARDOUR.LuaAPI.get_processor_param (proc, which, true)))
	chord ("reloaded")
	-- One step more on the control, so that Ardour keeps a new state: what the reloaded plug-in holds.
	ARDOUR.LuaAPI.set_processor_param (proc, which, VALUE - 1)
	level (300)
end

Session:save_state ("", false, false, false, false, false)
print ("ZK_SAVED")
track, proc, ins, plug = nil, nil, nil, nil
collectgarbage ("collect"); collectgarbage ("collect")
close_session ()
print ("ZK_DONE")
quit ()
