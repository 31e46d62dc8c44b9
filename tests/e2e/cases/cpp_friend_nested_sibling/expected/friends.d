/* Converted to D from friends.h by quillan */
module friends;
//C     class list {
//C     public:
//C         class CI;
//C         class It {
//C         public:
//C             bool eq(const CI& o) const;
//C         private:
//C             int *Cur;
//C             friend class CI;
//C         };
class It
{
  private:
    int *Cur;
}
//C         class CI {
//C         public:
//C             bool eq(const It& o) const { return Cur == o.Cur; }
//C         private:
//C             int *Cur;
//C             friend class It;
//C         };
class CI
{
  private:
    int *Cur;
}
//C     };
class list
{
    class CI
    {
      private:
        int *Cur;
    }
    class It
    {
      private:
        int *Cur;
    }
}
//C     inline bool list::It::eq(const CI& o) const { return Cur == o.Cur; }
//C     namespace N {
//C         class Host {
//C             int secret;
//C             friend class Guest;
//C         };
class Host
{
  private:
    int secret;
}
//C         class Guest {
//C         public:
//C             int peek(const Host& h) const { return h.secret; }
//C         };
class Guest
{
}
//C     }
