# Two token streams: the first, which a reader of the first finds sound, and the last, which
# vkd3d-shader compiles, using a temporary past its dcl_temps.
chunk SHDR
ps_4_0
dcl_output o0.xyzw
mov o0.xyzw, l(0, 1.0, 0, 1.0)
ret
end_chunk
ps_4_0
osgn SV_Target 0 o0.xyzw
dcl_output o0.xyzw
dcl_temps 1
mov r5.x, l(1.0)
mov o0.xyzw, l(1.0, 0, 0, 1.0)
ret
