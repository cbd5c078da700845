-- wrk script of the overload run of bench/server_connections.sh: the scenarios of
-- server_load.lua, each connection waiting the fourth argument's milliseconds between its
-- requests, so that many connections offer a chosen rate instead of as much as they can.
dofile("bench/server_load.lua")
local load_init = init
local pace = 0

function init(args)
  load_init(args)
  pace = tonumber(args[4] or "0")
end

function delay()
  return pace
end
