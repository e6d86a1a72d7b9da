/*
 * Holds the line transformers and adds nothing to its base list.
 */
#pragma once

#include "import_engine/timpobjectlist.h"
#include "import_engine/timptransformer.h"

class TImpTransformerList : public TImpObjectList<TImpTransformer>
{
};
