// One of two files that define different classes of one name, which the
// one-definition check must refuse to link (scripts/test makes sure it does).
struct TOdrProbe {
  int Count;
  virtual int Value() const { return Count; }
};
int OdrProbeFirst() { return TOdrProbe{}.Value(); }
