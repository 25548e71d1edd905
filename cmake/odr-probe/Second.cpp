// The other definition of the class in First.cpp.
struct TOdrProbe {
  double Scale;
  int Count;
  virtual int Value() const { return Count; }
};
int OdrProbeSecond() { return TOdrProbe{}.Value(); }
