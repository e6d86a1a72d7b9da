#pragma once

// A record sheet whose tab another window shows by its index, the tab prepared as a click
// on it would.
class TabbedRecordSheet
{
public:
    virtual ~TabbedRecordSheet() = default;
    virtual void showSheetTab(int index) = 0;
};
