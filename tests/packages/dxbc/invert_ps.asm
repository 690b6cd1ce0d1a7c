# A filter's pixel program: the colour turned over (1 - rgb), multiplied by its alpha as far as
# vt_pPreMultiplyAlpha (the pixel block's fifth word) says, the alpha kept.
ps_4_0
isgn SV_Position 0 v0.xyzw position
isgn TEXCOORD 0 v1.xy
osgn SV_Target 0 o0.xyzw
dcl_constantbuffer cb0[2], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_output o0.xyzw
dcl_temps 3
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
add r1.xyz, -r0.xyzx, l(1.0, 1.0, 1.0, 0.0)
mul r2.xyz, r1.xyzx, r0.wwww
add r2.xyz, r2.xyzx, -r1.xyzx
mad o0.xyz, r2.xyzx, cb0[1].xxxx, r1.xyzx
mov o0.w, r0.w
ret
