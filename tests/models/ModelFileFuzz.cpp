// libFuzzer target: any bytes as a model-library file. Reading must neither
// crash nor hang nor allocate beyond the file's size; whatever models it
// keeps must evaluate and write again.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ModelList.h"
#include "Streams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream in(std::string(reinterpret_cast<const char*>(data), size));
  TModelList list;
  list.ReadFromStream(in);
  for (int i = 0; i < list.Count(); ++i) {
    TDynamicDoubleArray out{0};
    list.Items(i)->Predict(TDynamicDoubleArray{1, 2, 3}, out);
  }
  TMemoryStream again;
  list.WriteToStream(again);
  return 0;
}
