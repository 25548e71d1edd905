/*
 * Keeps fitted models in an ordered list that owns them and turns that list into a library file
 * and back. Saving and loading both pass through a memory stream, where each model's body follows
 * its class name. Each body is written and read by the model itself, so this code handles only the
 * signature, the list markers and the names.
 */
#include "ModelList.h"

#include "ComponentStream.h"
#include "Exceptions.h"
#include "ModalUI.h"
#include "Streams.h"

namespace {

// Class names the library file may name for a model.
const bool Registered = [] {
  RegisterClass("TModel", [] { return std::make_unique<TModel>(); });
  RegisterClass("TTransformdata", [] { return std::make_unique<Model::TTransformdata>(); });
  return true;
}();

}  // namespace

int TModelList::Add(std::unique_ptr<TModel> model) {
  Models.push_back(std::move(model));
  return Count() - 1;
}

void TModelList::Insert(int index, std::unique_ptr<TModel> model) {
  // An index equal to Count() is allowed and appends: with two models, 2 adds at the end and 3
  // throws.
  if (index < 0 || index > Count()) throw EListError::IndexOutOfBounds(index);
  Models.insert(Models.begin() + index, std::move(model));
}

TModel* TModelList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError::IndexOutOfBounds(index);
  return Models[index].get();
}

void TModelList::Delete(int index) {
  // Called only for its range check; erasing at a bad index would be undefined behaviour.
  Items(index);
  Models.erase(Models.begin() + index);
}

std::unique_ptr<TModel> TModelList::Extract(int index) {
  Items(index);
  // Ownership moves out first, so the erase destroys only an empty pointer.
  std::unique_ptr<TModel> model = std::move(Models[index]);
  Models.erase(Models.begin() + index);
  return model;
}

void TModelList::SaveToFile(const std::string& fileName) {
  TMemoryStream stream;
  // The whole list is built in memory first, so an exception while writing a model leaves the
  // existing file untouched.
  WriteToStream(stream);
  WriteFileBytes(fileName, stream.DataString());
}

bool TModelList::LoadFromFile(const std::string& fileName) {
  TMemoryStream stream(ReadFileBytes(fileName));
  return ReadFromStream(stream);
}

void TModelList::WriteToStream(TStream& stream) {
  TWriter writer(stream);
  writer.WriteSignature();
  writer.WriteListBegin();
  for (const auto& model : Models) {
    writer.WriteString("TModel");
    model->WriteToWriter(writer);
  }
  writer.WriteListEnd();
}

bool TModelList::ReadFromStream(TStream& stream) {
  (void)Registered;
  TReader reader(stream);
  try {
    reader.ReadSignature();
  } catch (const EReadError&) {
    MessageDlg("File corrupted - recreate model", TMsgDlgType::mtError, mbOK);
    return false;
  }
  try {
    reader.ReadListBegin();
    while (!reader.EndOfList()) {
      // An unknown class name is passed over and the next value taken as the
      // next class name.
      if (!IsClassRegistered(reader.ReadString())) continue;
      auto model = std::make_unique<TModel>();
      model->ReadFromReader(reader);
      // Reached only after the full body was read; if reading throws, the partial model is freed
      // and never enters the list.
      Add(std::move(model));
    }
    reader.ReadListEnd();
  } catch (const EReadError&) {
    MessageDlg("Model created by old program version\rPlease rebuild model", TMsgDlgType::mtError, mbOK);
    return false;
  }
  return true;
}
