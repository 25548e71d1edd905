#pragma once
// Root of the objects that ride on string-list entries and list items.
// Objects are owned by whoever the header of the holding class names.
class TObject {
public:
  TObject() = default;
  TObject(const TObject&) = default;
  TObject& operator=(const TObject&) = default;
  virtual ~TObject() = default;
};
