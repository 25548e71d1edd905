#pragma once
// The ordered list of the models fitted by the last model command. The list
// owns its models: deleting an entry, clearing the list or destroying it
// frees them.
#include <memory>
#include <vector>

#include "Model.h"

class TModelList {
public:
  TModelList() = default;
  TModelList(const TModelList&) = delete;
  TModelList& operator=(const TModelList&) = delete;

  int Count() const { return static_cast<int>(Models.size()); }
  // Takes ownership; returns the new model's index.
  int Add(std::unique_ptr<TModel> model);
  // Throws EListError for an index outside the list.
  TModel* Items(int index) const;
  void Delete(int index);
  void Clear() { Models.clear(); }

private:
  std::vector<std::unique_ptr<TModel>> Models;
};
