-- 10,000 moving 2 x 2 sprites a frame, each drawn by its own love.graphics.draw call with a Quad
-- (LÖVE batches them into one draw call), as bench/programs/draw_sprites.kpk draws them: sprite i
-- at ((37 i + 3 f) mod 800, (91 i + 2 f) mod 600) in frame f. Prints the process's CPU time per
-- frame over FRAMES frames (os.clock: every thread of the process, llvmpipe's too), start-up left
-- out. JITOFF=1 runs LuaJIT's interpreter alone; N and FRAMES change the counts.
local N = tonumber(os.getenv("N") or "10000")
local FRAMES = tonumber(os.getenv("FRAMES") or "300")
if os.getenv("JITOFF") == "1" and jit then jit.off() end

local image, quad
local frame = 0
local started

function love.load()
    local data = love.image.newImageData(2, 2)
    data:mapPixel(function() return 1, 1, 1, 1 end)
    image = love.graphics.newImage(data)
    image:setFilter("nearest", "nearest")
    quad = love.graphics.newQuad(0, 0, 2, 2, 2, 2)
end

function love.draw()
    frame = frame + 1
    if frame == 1 then started = os.clock() end
    if frame == FRAMES + 1 then
        local cpu = (os.clock() - started) * 1000 / FRAMES
        print(string.format("N=%d frames=%d cpu_per_frame=%.3f ms", N, FRAMES, cpu))
        love.event.quit()
        return
    end
    for i = 0, N - 1 do
        love.graphics.draw(image, quad, (37 * i + 3 * frame) % 800, (91 * i + 2 * frame) % 600, 0, 1, 1)
    end
end
