#pragma once

// The outside-view and view-boundary sub-passes of the other events: for each visible view of a
// room with views enabled, Other 40 + view for the instances wholly outside the view (every step
// while they are) and Other 50 + view for those with a shape that straddle its edge.
void HandleViewEvents();
