#pragma once

#include <cstdint>

#include "objects/instances/instance.h"

// Bits that say where this process holds the instance (on a layer, in the collision tree, in the
// inactive list): never part of a saved state, and kept from the live instance when one is read.
constexpr uint32_t kStateWrittenPlaceFlags = INSTANCE_ON_LAYER | INSTANCE_IN_COLLISION_TREE;
constexpr uint32_t kStateKeptPlaceFlags = kStateWrittenPlaceFlags | INSTANCE_IN_INACTIVE_LIST;

// The fixed fields of an instance's record in a saved game state, in the record's order, written
// once and walked by the writer, the reader and the diff so that the three cannot drift. `Instance`
// is CInstance or const CInstance; a walk has these members, each given the field's name as the
// diff prints it:
//
//   Flags(name, flags)              the flags word (place bits are the process's own)
//   ObjectIndex(name, instance)     the object index (the reader may assign the object)
//   S32 / U32 / F32 (name, field)   plain numbers
//   S16(name, uint16_t field)       the mouse-over state, 16 bits
//   Persistent(name, flags)         flag 0x40 as 1 or 0
//   Timers(name, instance)          the 12 alarms, alarm 0 first (GetAlarm / SetAlarm)
//   Path(instance)                  the path-present word and, when present, RollbackPathFields
//   PathPosition / PathPositionPrevious(name, instance, field)   clamped to 0..1 when read
//
// The box is kept left, top, right, bottom; the record holds left, right, top, bottom.
template <typename Walk, typename Instance>
void RollbackInstanceFields(Walk& walk, Instance& in) {
    walk.Flags("m_Instflags", in.m_instanceFlags);
    walk.ObjectIndex("i_objectindex", in);
    walk.S32("i_spriteindex", in.i_spriteindex);
    walk.F32("i_sequencePos", in.m_sequenceHead);
    walk.F32("i_lastSequencePos", in.m_previousSequenceHead);
    walk.F32("i_sequenceDir", in.m_animationSpeedScale);
    walk.F32("i_imageindex", in.ImageIndex());
    walk.F32("i_imagespeed", in.ImageSpeed());
    walk.F32("i_imagescalex", in.i_imagescalex);
    walk.F32("i_imagescaley", in.i_imagescaley);
    walk.F32("i_imageangle", in.i_imageangle);
    walk.F32("i_imagealpha", in.i_imagealpha);
    walk.U32("i_imageblend", in.i_imageblend);
    walk.S32("i_maskindex", in.i_maskindex);
    walk.F32("i_depth", in.i_depth);
    walk.F32("i_currentdepth", in.m_sortDepth);
    walk.F32("i_x", in.i_x);
    walk.F32("i_y", in.i_y);
    walk.F32("i_xstart", in.i_xstart);
    walk.F32("i_ystart", in.i_ystart);
    walk.F32("i_xprevious", in.XPrevious());
    walk.F32("i_yprevious", in.YPrevious());
    walk.F32("i_direction", in.i_direction);
    walk.F32("i_speed", in.i_speed);
    walk.F32("i_friction", in.i_friction);
    walk.F32("i_gravitydir", in.i_gravitydir);
    walk.F32("i_gravity", in.i_gravity);
    walk.F32("i_hspeed", in.i_hspeed);
    walk.F32("i_vspeed", in.i_vspeed);
    walk.F32("i_bbox.left", in.i_bbox[0]);
    walk.F32("i_bbox.right", in.i_bbox[2]);
    walk.F32("i_bbox.top", in.i_bbox[1]);
    walk.F32("i_bbox.bottom", in.i_bbox[3]);
    walk.Persistent("persistent", in.m_instanceFlags);
    walk.Timers("timer[]", in);
    walk.Path(in);
    walk.S32("m_nLayerID", in.m_layerId);
    walk.S16("m_nMouseOver", in.m_mouseOver);
    walk.F32("i_lastImageNumber", in.m_lastFrameCount);
}

// The 13 fields of the path-and-timeline record, present only when the instance has one.
template <typename Walk, typename Instance, typename Path>
void RollbackPathFields(Walk& walk, Instance& in, Path& p) {
    walk.S32("pPath->i_pathindex", p.pathIndex);
    walk.PathPosition("pPath->i_pathposition", in, p.pathPosition);
    walk.PathPositionPrevious("pPath->i_pathpositionprevious", in, p.pathPositionPrevious);
    walk.F32("pPath->i_pathspeed", p.pathSpeed);
    walk.F32("pPath->i_pathscale", p.pathScale);
    walk.F32("pPath->i_pathorientation", p.pathOrientation);
    walk.S32("pPath->i_pathend", p.pathEndAction);
    walk.F32("pPath->i_pathxstart", p.pathXOffset);
    walk.F32("pPath->i_pathystart", p.pathYOffset);
    walk.S32("pPath->i_timelineindex", p.timelineIndex);
    walk.F32("pPath->i_timelineprevposition", p.timelinePositionPrevious);
    walk.F32("pPath->i_timelineposition", p.timelinePosition);
    walk.F32("pPath->i_timelinespeed", p.timelineSpeed);
}
