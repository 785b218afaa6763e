// A library of the fake runtime's own, beside it in its folder, as the real
// runtime's client library has its own: the fake imports it, so the fake loads
// only when its folder is searched for its dependencies.
extern "C" __declspec(dllexport) const char* fakeRuntimeDependency() { return "beside the runtime"; }
