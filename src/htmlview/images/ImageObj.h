#pragma once
// One picture placed in a document: an IMG element in the text flow or
// floating left or right, or the background picture of a block, table or
// cell. It reads its attributes and style, gets its picture through the
// document's picture fetching (cache first), works out its size and draws
// itself with its alternative text, border and focus frame.
//
// A picture that fails to load shows the error picture in a box sized for
// its alternative text; one that the host delivers later shows the
// placeholder. Drawing never throws.
#include <memory>
#include <string>
#include <vector>

#include "CompactVector.h"
#include "FloatingObj.h"
#include "ImageLoading.h"

class TAttributeList;
class TProperties;
class TMapItem;

class TImageObj : public TFloatingObj {
public:
  // An IMG element at text position position.
  TImageObj(TSectionList* document, TAttributeList& attributes, int position);
  // The background picture of a block, table or cell.
  TImageObj(TSectionList* document, const std::string& source);
  // The print copy: shares the pictures and never frees or releases them.
  TImageObj(TSectionList* document, const TImageObj& source);
  ~TImageObj() override;

  std::unique_ptr<TBitmap> BitmapCopy;  // the picture as a bitmap, made on demand
  uint8_t HoverState = 0;  // 0 away, 1 over, 2 over with the left button down
  bool HoverImage = false;  // ACTIVE
  int AltBoxHeight = 0, AltBoxWidth = 0;
  bool PrintDirect = false;  // set by the text section before it draws: inside a positioned block
  int ImageHeight = 0, ImageWidth = 0;  // drawn size, border excluded
  std::string Source;
  std::shared_ptr<TPicture> Image;      // what is drawn
  std::shared_ptr<TPicture> OrigImage;  // what the cache gave
  std::shared_ptr<TBitmap> Mask;
  TSectionList* Document;
  TImageTransparency Transparent = itNone;
  bool IsMap = false, UseMap = false;
  std::string MapName;  // upper case, without a leading "#"
  void* FormControl = nullptr;  // the image button that owns the picture
  bool Pending = false;  // the host delivers the picture later

  std::unique_ptr<TFloatingObj> CreateCopy(TSectionList* document) const override;
  void CalcSize(TSectionList* document, TCanvas& canvas, TFontObj* font, int availableWidth,
                int availableHeight) override;
  // Draws at x with the line's top y1 and baseline y2 (document
  // coordinates; the document's YOff is subtracted).
  void Draw(TCanvas& canvas, int x, int y1, int y2, TFontObj* font) override;
  // The picture alone at canvas point (x, y), at the drawn size.
  void DrawPicture(TCanvas& canvas, int x, int y, const std::shared_ptr<TPicture>& image,
                   const std::shared_ptr<TBitmap>& mask);
  // Pointer state changes of ACTIVE pictures.
  void Hover(uint8_t state);
  // The picture as a bitmap for tiling and printing; null for the error
  // picture and pictures that have none.
  TBitmap* Bitmap();
  // True when the object shows the error or placeholder picture.
  bool Missing() const;

private:
  bool IsPrintCopy = false;
  void FetchImage();
};

// The floating objects of one text section in text-position order.
class TImageObjList {
public:
  TImageObjList() = default;
  TImageObjList(TSectionList* document, const TImageObjList& source);
  TCompactVector<std::unique_ptr<TFloatingObj>> Items;

  int Count() const { return static_cast<int>(Items.size()); }
  void Add(std::unique_ptr<TFloatingObj> obj) { Items.push_back(std::move(obj)); }
  // The first object at text position, or null.
  TFloatingObj* FindAt(int position) const;
  // Box height plus top and bottom space of the object at position, with
  // its alignment; -1 when there is none.
  int HeightAt(int position, TObjectAlign& align, TFloatingObj*& obj) const;
  // Box width with its alignment and spaces; -1 when there is none.
  int WidthAt(int position, TObjectAlign& align, int& spaceLeft, int& spaceRight, TFloatingObj*& obj) const;
  // Characters from position to the first object at or after it;
  // 99999999 when there is none.
  int DistanceToNext(int position) const;
  // After a character before them was removed: objects after position
  // move down one.
  void PositionsDown(int position);
  // The first picture whose drawn rectangle (border excluded) holds the
  // document point: the point relative to the picture, its ISMAP, text
  // position and, for USEMAP, the document's map of that name.
  bool PointInImage(int x, int y, int& imageX, int& imageY, int& position, bool& isMap, TMapItem*& map,
                    bool& mapFound, TImageObj*& image) const;
  bool PointInObject(int x, int y, TFloatingObj*& obj, int& imageX, int& imageY) const;
};
