# The base texture times u_Colour (the pixel block's first register) and the vertex colour,
# saturated.
ps_4_0
isgn SV_Position 0 v0.xyzw position
isgn TEXCOORD 0 v1.xy
isgn COLOR 0 v2.xyzw
osgn SV_Target 0 o0.xyzw
dcl_constantbuffer cb0[1], immediateIndexed
dcl_sampler s0, mode_default
dcl_resource_texture2d (float,float,float,float) t0
dcl_input_ps linear v1.xy
dcl_input_ps linear v2.xyzw
dcl_output o0.xyzw
dcl_temps 1
sample r0.xyzw, v1.xyxx, t0.xyzw, s0
mul r0.xyzw, r0.xyzw, cb0[0].xyzw
mul_sat o0.xyzw, r0.xyzw, v2.xyzw
ret
