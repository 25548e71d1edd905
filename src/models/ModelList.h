#pragma once
// The ordered list of the models fitted by the last model command, and the
// model-library file (".mod") that keeps such a list. The list owns its
// models: deleting an entry, clearing the list or destroying it frees them.
#include <memory>
#include <string>
#include <vector>

#include "Model.h"

class TStream;

class TModelList {
public:
  TModelList() = default;
  TModelList(const TModelList&) = delete;
  TModelList& operator=(const TModelList&) = delete;

  int Count() const { return static_cast<int>(Models.size()); }
  // Takes ownership; returns the new model's index.
  int Add(std::unique_ptr<TModel> model);
  // Takes ownership; index 0..Count() (EListError otherwise).
  void Insert(int index, std::unique_ptr<TModel> model);
  // Throws EListError for an index outside the list.
  TModel* Items(int index) const;
  void Delete(int index);
  // Removes the model from the list without freeing it.
  std::unique_ptr<TModel> Extract(int index);
  void Clear() { Models.clear(); }

  // The library file: signature "TPF0", a list of ("TModel", model body).
  // SaveToFile replaces the file (EStreamError when it cannot be written).
  void SaveToFile(const std::string& fileName);
  // Appends the models read; the list is not emptied first. A file that
  // cannot be opened throws EStreamError and adds nothing. False when the
  // file was not read to its end (see ReadFromStream).
  bool LoadFromFile(const std::string& fileName);
  void WriteToStream(TStream& stream);
  // Shows the format's error boxes: "File corrupted - recreate model" for a
  // stream without the signature (nothing added), and "Model created by old
  // program version\rPlease rebuild model" for any error inside the list
  // (the complete models read before it stay); false after either.
  bool ReadFromStream(TStream& stream);

private:
  std::vector<std::unique_ptr<TModel>> Models;
};
