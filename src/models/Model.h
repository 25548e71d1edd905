#pragma once
// A stored fitted model (regression, GAM or LOESS). The model store gives
// it its kinds, fields and streaming.
#include "Object.h"

class TModel : public TObject {
public:
  ~TModel() override = default;
};
