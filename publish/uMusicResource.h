#pragma once
// The resource set of the game template "Pulsora".
#include "uAppResource.h"

class TPulsoraAdmobResource : public TAppResource {
public:
    TPulsoraAdmobResource();
};
