#pragma once
// The emblem (cape) window's tooltip: the item it holds, while the pointer rests on its icon.

#include "client/features/world_feature.h"
#include "client/ui/snapshot/ui_frame_snapshot.h"

namespace native
{

struct CapeDesign;

class CapeTooltip
{
  public:
    // Empty unless the window shows its cape and the pointer is on the cape's icon; the bag item
    // the design names lends its own facts while it is that cape.
    ItemTooltipView build(FeatureContext& context, const CapeCustomizationView& view, const CapeDesign& design);

  private:
    bool logged_ = false; // the first showing is logged once
};

} // namespace native
