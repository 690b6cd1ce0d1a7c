# The sampled colour halved three times by a counted loop, then lifted by a sixteenth in a loop
# whose body ends with its break, so that it runs once.
ps_4_0
isgn SV_Position 0 v0.xyzw position
isgn TEXCOORD 0 v1.xy
isgn COLOR 0 v2.xyzw
osgn SV_Target 0 o0.xyzw
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 2
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mov r1.x, l(0x0)
loop
ige r1.y, r1.x, l(0x3)
breakc_nz r1.y
mul r0.xyz, r0.xyzx, l(0.5, 0.5, 0.5, 0)
iadd r1.x, r1.x, l(0x1)
endloop
loop
add r0.xyz, r0.xyzx, l(0.0625, 0.0625, 0.0625, 0)
break
endloop
mov o0.xyzw, r0.xyzw
ret
