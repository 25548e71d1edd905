/*
 * Implements a growable array whose object is a single pointer to a heap block holding a small
 * header followed by the elements. Growth goes through Grow, which moves everything to a new block
 * and switches the pointer last, while shortening operations keep the block for reuse. A null
 * pointer is the normal state of a vector that has never held anything, so size, capacity and data
 * test for it, and code that touches the header directly must know that a block exists. Size
 * counts the constructed elements; the slots beyond it are raw memory that needs placement new,
 * not assignment.
 */
#pragma once
// A vector that takes one pointer in its owner: its size and capacity live
// in the heap block in front of the elements, and an empty vector holds no
// block at all. Sections and cells are many in a long document and most of
// their lists (pictures, controls, floats) stay empty, so this keeps them
// small. The interface is the part of std::vector the viewer uses; iterators
// are plain pointers and, as with std::vector, growing invalidates them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

template <class T>
class TCompactVector {
public:
  using value_type = T;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = T&;
  using const_reference = const T&;
  using pointer = T*;
  using const_pointer = const T*;
  using iterator = T*;
  using const_iterator = const T*;
  using reverse_iterator = std::reverse_iterator<iterator>;
  using const_reverse_iterator = std::reverse_iterator<const_iterator>;

  TCompactVector() noexcept = default;
  TCompactVector(std::initializer_list<T> items) { Append(items.begin(), items.end()); }
  TCompactVector(const TCompactVector& other) { Append(other.begin(), other.end()); }
  // Takes over the block without touching its elements, so pointers to them stay valid and the
  // source is left empty.
  TCompactVector(TCompactVector&& other) noexcept : Block(std::exchange(other.Block, nullptr)) {}
  ~TCompactVector() { Free(); }
  // The copy is made in full before the swap, so an exception while copying leaves this vector as
  // it was. The old elements go with the temporary.
  TCompactVector& operator=(const TCompactVector& other) {
    if (this != &other) {
      TCompactVector copy(other);
      swap(copy);
    }
    return *this;
  }
  TCompactVector& operator=(TCompactVector&& other) noexcept {
    if (this != &other) {
      Free();
      Block = std::exchange(other.Block, nullptr);
    }
    return *this;
  }
  TCompactVector& operator=(std::initializer_list<T> items) {
    clear();
    Append(items.begin(), items.end());
    return *this;
  }

  size_type size() const noexcept { return Block ? Block->Size : 0; }
  size_type capacity() const noexcept { return Block ? Block->Capacity : 0; }
  bool empty() const noexcept { return size() == 0; }
  // Size and capacity are stored in 32 bits, which sets this limit.
  static constexpr size_type max_size() noexcept { return std::numeric_limits<uint32_t>::max(); }

  T* data() noexcept { return Block ? Items(Block) : nullptr; }
  const T* data() const noexcept { return Block ? Items(Block) : nullptr; }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size(); }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size(); }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  reverse_iterator rbegin() noexcept { return reverse_iterator(end()); }
  reverse_iterator rend() noexcept { return reverse_iterator(begin()); }
  const_reverse_iterator rbegin() const noexcept { return const_reverse_iterator(end()); }
  const_reverse_iterator rend() const noexcept { return const_reverse_iterator(begin()); }

  // There is no range check here, nor in front, back and pop_back: the element must exist. On an
  // empty vector they would use a null block or a raw slot.
  T& operator[](size_type i) noexcept { return data()[i]; }
  const T& operator[](size_type i) const noexcept { return data()[i]; }
  T& at(size_type i) {
    if (i >= size()) throw std::out_of_range("TCompactVector::at");
    return data()[i];
  }
  const T& at(size_type i) const {
    if (i >= size()) throw std::out_of_range("TCompactVector::at");
    return data()[i];
  }
  T& front() noexcept { return *begin(); }
  const T& front() const noexcept { return *begin(); }
  T& back() noexcept { return end()[-1]; }
  const T& back() const noexcept { return end()[-1]; }

  // Grows to exactly n, without the doubling that appending uses, and never shrinks.
  void reserve(size_type n) {
    if (n > capacity()) Grow(n);
  }
  void shrink_to_fit() {
    // Emptied vectors give up their block altogether instead of keeping one with no capacity.
    if (empty()) Free();
    else if (size() < capacity()) Grow(size());
  }
  // Destroys the elements but keeps the block, so refilling up to the old capacity allocates
  // nothing.
  void clear() noexcept {
    if (Block) {
      std::destroy(begin(), end());
      Block->Size = 0;
    }
  }

  template <class... A>
  T& emplace_back(A&&... args) {
    if (size() == capacity()) {
      // The arguments may refer into this vector: make the element first.
      T item(std::forward<A>(args)...);
      // Growing moves and destroys the old elements, so in v.push_back(v[0]) the argument would
      // dangle from here on. The finished item no longer depends on it.
      Grow(NextCapacity());
      new (end()) T(std::move(item));
      ++Block->Size;
      return back();
    }
    new (end()) T(std::forward<A>(args)...);
    // Counted only after the constructor has succeeded; if it throws, the size still matches the
    // live elements.
    ++Block->Size;
    return back();
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  void pop_back() noexcept {
    --Block->Size;
    std::destroy_at(end());
  }

  template <class... A>
  iterator emplace(const_iterator pos, A&&... args) {
    // Growing invalidates pos, so the position is kept as an index and turned back into a pointer
    // afterwards.
    const size_type at = static_cast<size_type>(pos - begin());
    T item(std::forward<A>(args)...);
    if (size() == capacity()) Grow(NextCapacity());
    T* p = begin() + at;
    if (p == end()) {
      new (p) T(std::move(item));
    } else {
      // The slot at end() is raw, so the last element is move-constructed there and the rest are
      // shifted by assignment. Inserting X at index 1 of A, B, C puts C in slot 3, B in slot 2 and
      // X in slot 1. Size is raised last, so end() means the old end throughout.
      new (end()) T(std::move(back()));
      std::move_backward(p, end() - 1, end());
      *p = std::move(item);
    }
    ++Block->Size;
    return p;
  }
  iterator insert(const_iterator pos, const T& item) { return emplace(pos, item); }
  iterator insert(const_iterator pos, T&& item) { return emplace(pos, std::move(item)); }
  iterator erase(const_iterator pos) { return erase(pos, pos + 1); }
  iterator erase(const_iterator first, const_iterator last) {
    // Going through offsets from begin() turns the const iterators into writable pointers.
    T* f = begin() + (first - begin());
    T* l = begin() + (last - begin());
    if (f != l) {
      // The tail is moved down over the gap and the leftover slots are destroyed: erasing index 1
      // of A, B, C moves C to slot 1 and destroys slot 2. An empty range skips this, which also
      // covers a vector without a block.
      T* newEnd = std::move(l, end(), f);
      std::destroy(newEnd, end());
      Block->Size = static_cast<uint32_t>(newEnd - begin());
    }
    return f;
  }
  // New elements are value-initialized, so numbers and pointers start as zero.
  void resize(size_type n) { ResizeWith(n, [](T* p) { new (p) T(); }); }
  void resize(size_type n, const T& value) {
    const T copy(value);  // value may be an element that growing moves
    ResizeWith(n, [&copy](T* p) { new (p) T(copy); });
  }
  // The range must not lie in this vector, because clear destroys its elements before they are
  // read. The same holds for the value in the overload below.
  template <class It>
  void assign(It first, It last) {
    clear();
    Append(first, last);
  }
  void assign(size_type n, const T& value) {
    clear();
    resize(n, value);
  }

  void swap(TCompactVector& other) noexcept { std::swap(Block, other.Block); }
  friend bool operator==(const TCompactVector& a, const TCompactVector& b) {
    // Giving both ends makes vectors of different lengths unequal without reading past the shorter
    // one.
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

private:
  struct THead {
    uint32_t Size;
    uint32_t Capacity;
  };
  // The header size rounded up to a multiple of T's alignment. For an 8-byte header, an alignment
  // of 8 gives 8 and one of 16 gives (8 + 15) / 16 * 16 = 16.
  static constexpr size_t ItemsOffset = (sizeof(THead) + alignof(T) - 1) / alignof(T) * alignof(T);
  // Plain operator new guarantees no more than this alignment, so stricter types are refused at
  // compile time.
  static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
  static T* Items(THead* h) noexcept { return reinterpret_cast<T*>(reinterpret_cast<char*>(h) + ItemsOffset); }
  static const T* Items(const THead* h) noexcept {
    return reinterpret_cast<const T*>(reinterpret_cast<const char*>(h) + ItemsOffset);
  }
  THead* Block = nullptr;

  size_type NextCapacity() const {
    const size_type c = capacity();
    if (c >= max_size()) throw std::length_error("TCompactVector");
    // Capacities run 1, 2, 4, 8 and so on, with the last step capped at the limit. A single
    // element therefore costs a block for just one.
    return c == 0 ? 1 : std::min<size_type>(max_size(), c * 2);
  }
  // Moves the elements into a block of capacity n (n >= size()).
  void Grow(size_type n) {
    if (n > max_size()) throw std::length_error("TCompactVector");
    void* raw = ::operator new(ItemsOffset + n * sizeof(T));
    THead* h = static_cast<THead*>(raw);
    // The size must be read while Block is still the old block, as size() looks there.
    h->Size = static_cast<uint32_t>(size());
    h->Capacity = static_cast<uint32_t>(n);
    if (Block) {
      std::uninitialized_move(begin(), end(), Items(h));
      std::destroy(begin(), end());
      ::operator delete(Block);
    }
    // Until this line begin() and end() refer to the old block, which the move and destroy steps
    // above rely on.
    Block = h;
  }
  void Free() noexcept {
    if (!Block) return;
    std::destroy(begin(), end());
    ::operator delete(Block);
    Block = nullptr;
  }
  template <class It>
  void Append(It first, It last) {
    // Iterators that can be walked twice are counted first, so at most one allocation is needed.
    // Single-pass input can't be measured and grows step by step. An empty range reserves nothing
    // and leaves a null block null.
    if constexpr (std::is_base_of_v<std::forward_iterator_tag, typename std::iterator_traits<It>::iterator_category>)
      reserve(size() + static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  template <class Make>
  void ResizeWith(size_type n, Make make) {
    if (n < size()) {
      // Shrinking keeps the capacity. This branch is only reached with at least one element, so
      // the block exists.
      std::destroy(begin() + n, end());
      Block->Size = static_cast<uint32_t>(n);
      return;
    }
    reserve(n);
    while (size() < n) {
      make(end());
      // Counting each element as it is made keeps the size right if a later constructor throws.
      ++Block->Size;
    }
  }
};
