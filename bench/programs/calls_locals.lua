-- Five million calls with three arguments of a function that keeps a local, the same program as
-- calls_locals.kpk and calls_locals.js.
local function g(a, b, c)
    local t = a + b
    return t - c
end
local s = 0
for i = 0, 5000000 - 1 do
    s = g(s, i, 2)
end
print(s)
