#include "ModelList.h"

#include "Exceptions.h"

int TModelList::Add(std::unique_ptr<TModel> model) {
  Models.push_back(std::move(model));
  return Count() - 1;
}

TModel* TModelList::Items(int index) const {
  if (index < 0 || index >= Count())
    throw EListError::IndexOutOfBounds(index);
  return Models[index].get();
}

void TModelList::Delete(int index) {
  Items(index);
  Models.erase(Models.begin() + index);
}
