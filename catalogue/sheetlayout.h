#pragma once

namespace grid {
class PropertyGrid;
}

// Layout rules the record sheets share.
namespace SheetLayout {

// A property grid of a few rows shown whole: as high as its rows, without scroll bars.
void fitRows(grid::PropertyGrid *grid);

} // namespace SheetLayout
