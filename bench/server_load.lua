-- wrk script of the backend load test; one scenario per run, chosen by the first argument:
--   leaderboard | inventory | currency_add | login_new | login_existing | login_unknown
-- (login_unknown: devices the server has never seen, without create_account: failed logins)
-- The second argument is a file of session tickets (one per line) for the calls that need one;
-- the third is how many seeded players there are (their devices are "seed-device-<n>").
-- WRK_DELAY_MS in the environment paces each connection: that many milliseconds between its
-- requests (wrk looks for delay() when it loads the script).
local pace = tonumber(os.getenv("WRK_DELAY_MS") or "")
if pace then
  function delay()
    return pace
  end
end

local scenario, tickets, players = nil, {}, 100000
local counter = 0
local thread_tag = ""

function setup(thread)
  thread:set("tag", tostring(math.random(1, 2 ^ 30)))
end

function init(args)
  scenario = args[1]
  players = tonumber(args[3] or "100000")
  if args[2] and args[2] ~= "" then
    for line in io.lines(args[2]) do
      if #line > 0 then tickets[#tickets + 1] = line end
    end
  end
  thread_tag = tag or tostring(math.random(1, 2 ^ 30))
  math.randomseed(tonumber(thread_tag))
end

local function ticket_headers()
  return { ["Authorization"] = "Bearer " .. tickets[math.random(1, #tickets)], ["Content-Type"] = "application/json" }
end

function request()
  counter = counter + 1
  if scenario == "leaderboard" then
    return wrk.format("GET", "/v1/ducktrail/leaderboard/ducks?start=0&max=20", ticket_headers())
  elseif scenario == "inventory" then
    return wrk.format("GET", "/v1/ducktrail/inventory", ticket_headers())
  elseif scenario == "currency_add" then
    return wrk.format("POST", "/v1/ducktrail/currency/add", ticket_headers(), '{"currency":"CO","amount":1}')
  elseif scenario == "login_new" then
    local body = '{"device_id":"bench-' .. thread_tag .. '-' .. counter .. '","create_account":true}'
    return wrk.format("POST", "/v1/ducktrail/login/device", { ["Content-Type"] = "application/json" }, body)
  elseif scenario == "login_unknown" then
    local body = '{"device_id":"unknown-' .. thread_tag .. '-' .. counter .. '","create_account":false}'
    return wrk.format("POST", "/v1/ducktrail/login/device", { ["Content-Type"] = "application/json" }, body)
  elseif scenario == "login_existing" then
    local body = '{"device_id":"seed-device-' .. math.random(0, players - 1) .. '","create_account":false}'
    return wrk.format("POST", "/v1/ducktrail/login/device", { ["Content-Type"] = "application/json" }, body)
  end
  error("unknown scenario " .. tostring(scenario))
end
