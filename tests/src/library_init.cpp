// Translation unit that anchors the library; the modules live beside it.
namespace tsaa::lib {
int LibraryAnchor() { return 0; }
}  // namespace tsaa::lib
