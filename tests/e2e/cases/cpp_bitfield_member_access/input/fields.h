/* The getter reads a four-bit unsigned field, so it returns 0 to 15. */
class L {
public:
    int get() const { return wrap; }
private:
    unsigned char wrap:4;
    unsigned char clamp:4;
};
