# Two token streams, the last sampling a texture and a sampler it never declares.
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
sample r0.xyzw, l(0, 0, 0, 0), t3.xyzw, s2
mov o0.xyzw, r0.xyzw
ret
