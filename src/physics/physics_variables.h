#pragma once

// The 28 instance variables whose names begin "phy_" (ids 56 to 83, between the path and
// timeline variables and display_aa): the rigid body of an instance whose object uses physics,
// and the contact being reported to a collision event. Registered in their fixed order by the
// instance variables' registrar.
void RegisterPhysicsInstanceVariables();
