-- The logic of helper.pas, run a million times; prints its own executions per second.
local codes = { ABC = "alpha", DEF = "delta" }
local function lookup_get(name, key) return codes[key] end
local function trim(s) return (s:gsub("^[%s%c]+", ""):gsub("[%s%c]+$", "")) end

local function helper(value)
  local s = string.upper(trim(value))
  local key = s:sub(1, 3)
  local n = s:find("-", 1, true)
  if n then s = s:sub(n + 1) end
  if key == "ABC" then
    return "A:" .. s .. "/" .. lookup_get("codes", key)
  elseif key == "DEF" then
    return "D:" .. s
  else
    return nil
  end
end

local runs = tonumber(arg[1]) or 1000000
local inputs = { "  abc-123 ", "def-9", "xyz" }
local result
local start = os.clock()
for i = 1, runs do
  result = helper(inputs[(i % 3) + 1])
end
local elapsed = os.clock() - start
io.write(string.format("%.0f\n", runs / elapsed))
