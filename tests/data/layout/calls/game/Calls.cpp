// Calls the typed-calls check must name (one per line below the marker), and the ones it must let pass.
// callOperation(menu, "InGameMenu", "ShowWinView") in a comment is not read.

void reflectPasses(fl::ClassBuilder<Calls>& c) { c.field("paused", &Calls::paused).op("Open", &Calls::Open); }
void ownDelayedCallPasses() { invoke("Open", 2.0f); }
void typedCallPasses(BombMenu& menu) { menu.ShowWinView(); }

// Named, in this order:
void a() { fl::callOperation(menu, "InGameMenu", "ShowWinView"); }
void b() { IGM = fl::componentOfClass(object, "InGameMenu"); }
void c() { const fl::FieldInfo* f = menu->componentClass().field("paused"); }
void d() { rig.invoke("DelayedDefusal", 2.0f); }
void e() { object->addComponent("PasiveElement"); }
void f() { const fl::ComponentClass* cls = fl::Registry::global().find("Jammer"); }
void g() { std::vector<int> v = {1, 2}; set(v[0], fl::Value(false)); }
