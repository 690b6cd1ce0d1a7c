-- The game of bench/programs/movers_game.kpk, event for event as the engine runs its step: N
-- movers (2,000 by default) of 16 x 16 pixels in a 1024 x 768 room, each remembering where it
-- was, counting down its alarm (a quarter turn every 60 frames), bouncing off the room's edges,
-- moving by its speeds, then bouncing off 24 solid blocks of 32 x 32 (put back where it was, its
-- speeds turned round, moved again and put back once more when it still meets the block, as the
-- engine treats a solid pair); then the blocks, each mover with every tenth one's label, and a
-- line of text built anew over everything. Plays FRAMES frames, then prints "movers N bounces B"
-- and quits; bench/game_vs_love.sh takes the process's CPU time of a run of one frame from a run
-- of many. JITOFF=1 runs LuaJIT's interpreter alone.
local N = tonumber(os.getenv("N") or "2000")
local FRAMES = tonumber(os.getenv("FRAMES") or "300")
if os.getenv("JITOFF") == "1" and jit then jit.off() end

local floor, abs = math.floor, math.abs
local moverImage, blockImage
local movers, blocks = {}, {}
local frame, bounces = 0, 0

-- Whether two boxes share at least one pixel, as the engine's box test without the legacy edge
-- rules decides it.
local function meets(ax, ay, aw, ah, bx, by, bw, bh)
    local ar, ab, br, bb = ax + aw, ay + ah, bx + bw, by + bh
    if ax >= br - 0.00001 or bx >= ar - 0.00001 or ay >= bb - 0.00001 or by >= ab - 0.00001 then return false end
    local low, high = ax > bx and ax or bx, ar < br and ar or br
    if floor(low + 0.5) == floor(high + 0.5) then return false end
    low, high = ay > by and ay or by, ab < bb and ab or bb
    return floor(low + 0.5) ~= floor(high + 0.5)
end

local function square(size, r, g, b)
    local data = love.image.newImageData(size, size)
    data:mapPixel(function() return r, g, b, 1 end)
    local image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    return image
end

function love.load()
    love.graphics.setDefaultFilter("nearest", "nearest")
    love.graphics.setBackgroundColor(0x20 / 255, 0x20 / 255, 0x20 / 255)
    moverImage = square(16, 0xF0 / 255, 0xC0 / 255, 0x40 / 255)
    blockImage = square(32, 0x40 / 255, 0x60 / 255, 0x80 / 255)
    for r = 0, 3 do
        for c = 0, 5 do blocks[#blocks + 1] = {x = 96 + 160 * c, y = 96 + 176 * r} end
    end
    for i = 0, N - 1 do
        local m = {x = (53 * i) % 1008, y = (29 * i) % 752,
                   hspeed = (1 + (i % 5) * 0.5) * (1 - 2 * (i % 2)),
                   vspeed = (0.5 + (i % 7) * 0.25) * (1 - 2 * (floor(i / 2) % 2)),
                   alarm = 1 + i % 60}
        if i % 10 == 0 then m.label = "m" .. i end
        movers[i + 1] = m
    end
end

function love.update()
    frame = frame + 1
    if frame > FRAMES then
        print("movers " .. #movers .. " bounces " .. bounces)
        love.event.quit()
    end
    for i = 1, #movers do
        local m = movers[i]
        m.xprevious, m.yprevious = m.x, m.y
    end
    -- Alarm 0: a quarter turn, again in 60 frames.
    for i = 1, #movers do
        local m = movers[i]
        m.alarm = m.alarm - 1
        if m.alarm == 0 then
            m.hspeed, m.vspeed = -m.vspeed, m.hspeed
            m.alarm = 60
        end
    end
    -- Step: off the room's edges, the speed turns towards the room.
    for i = 1, #movers do
        local m = movers[i]
        if m.x < 0 then m.hspeed = abs(m.hspeed) end
        if m.x > 1008 then m.hspeed = -abs(m.hspeed) end
        if m.y < 0 then m.vspeed = abs(m.vspeed) end
        if m.y > 752 then m.vspeed = -abs(m.vspeed) end
    end
    for i = 1, #movers do
        local m = movers[i]
        m.x, m.y = m.x + m.hspeed, m.y + m.vspeed
    end
    -- Collisions with the solid blocks.
    for i = 1, #movers do
        local m = movers[i]
        for j = 1, #blocks do
            local b = blocks[j]
            if meets(m.x, m.y, 16, 16, b.x, b.y, 32, 32) then
                m.x, m.y = m.xprevious, m.yprevious
                m.hspeed, m.vspeed = -m.hspeed, -m.vspeed
                bounces = bounces + 1
                m.x, m.y = m.x + m.hspeed, m.y + m.vspeed
                if meets(m.x, m.y, 16, 16, b.x, b.y, 32, 32) then m.x, m.y = m.xprevious, m.yprevious end
            end
        end
    end
end

function love.draw()
    for j = 1, #blocks do love.graphics.draw(blockImage, blocks[j].x, blocks[j].y) end
    for i = 1, #movers do
        local m = movers[i]
        love.graphics.draw(moverImage, m.x, m.y)
        if m.label then love.graphics.print(m.label, m.x, m.y - 12) end
    end
    love.graphics.print("frame " .. frame .. "  movers " .. #movers .. "  bounces " .. bounces, 8, 8)
end
