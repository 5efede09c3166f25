namespace tsaa {
int SignalAnchor() { return 0; }
}  // namespace tsaa
