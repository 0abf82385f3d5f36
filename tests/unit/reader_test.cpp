// The stored-description reader: building components, binding fields and events, and refusing
// bad text with a message that says what and where.

#include "platform/classes/reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/classes/resources.h"

namespace gv {
namespace {

// Everything the reader does to the recording components, in order.
std::vector<std::string> g_log;

// Values are turned back into the syntax of the description, so an expected log line looks like
// the text that was read. Two spellings of one value come out the same: +7 is shown as 7.
std::string Show(const TPropertyValue& v) {
  switch (v.kind) {
    case TPropertyValue::Kind::Integer:
      return std::to_string(v.integer);
    case TPropertyValue::Kind::String: {
      std::string s = "'";
      // A quote inside the text is doubled again, as it has to be in the description: the
      // six-character source part It''s is held as It's and shown as 'It''s'.
      for (char c : v.text) s += c == '\'' ? std::string("''") : std::string(1, c);
      return s + "'";
    }
    case TPropertyValue::Kind::Identifier:
      return v.text;
    case TPropertyValue::Kind::Set: {
      std::string s = "[";
      // The string already holds the opening bracket, so a size above 1 means an element has been
      // added and a comma is due before the next.
      for (const auto& item : v.items) s += (s.size() > 1 ? ", " : "") + item;
      return s + "]";
    }
    case TPropertyValue::Kind::Binary:
      // Only the size is logged; tests that care about the bytes look at the value kept in
      // Values().
      return "@" + std::to_string(v.binary.size()) + " bytes";
  }
  return "?";
}

// A component that logs what it is given. A strict one knows only a few properties, with types;
// a lenient one takes anything (for the main window's description, whose classes live elsewhere).
class TRecorder : public TComponent {
 public:
  TRecorder(TComponent* owner, std::string className, bool strict)
      : TComponent(owner), class_name_(std::move(className)), strict_(strict) {}
  // The view points into class_name_, so it is good only while the component lives.
  std::string_view ClassName() const override { return class_name_; }

  void SetName(std::string name) override {
    // Logged before the move below, which may leave name empty.
    g_log.push_back("name " + name);
    TComponent::SetName(std::move(name));
  }
  void SetParentComponent(TComponent* parent) override {
    parent_ = parent;
    // The parent is named by its own Name(), so the reader must have named a component before it
    // attaches children to it, and parent must not be null.
    g_log.push_back("parent " + parent->Name());
  }
  void SetProperty(std::string_view name, const TPropertyValue& value) override {
    // The checks come before the log entry and the stored copy, so a refused property leaves no
    // trace in either. AsInt and AsString are called for their type check alone and their results
    // are dropped; Items, Data and Tag take a value of any kind.
    if (strict_) {
      if (name == "Left")
        (void)value.AsInt(name);
      else if (name == "Caption")
        (void)value.AsString(name);
      else if (name != "Items" && name != "Data" && name != "Tag")
        UnknownProperty(name);
    }
    g_log.push_back(Name() + "." + std::string(name) + " = " + Show(value));
    values_.push_back(value);
  }
  void SetEvent(std::string_view name, TNotifyEvent handler) override {
    // This holds for lenient recorders too: strict_ plays no part here, and OnClick is the one
    // event either sort accepts.
    if (name != "OnClick") UnknownProperty(name);
    // A handler cannot be printed, so the log shows just that one was set. Which method it calls
    // comes out when a test uses Click().
    g_log.push_back(Name() + "." + std::string(name));
    on_click_ = std::move(handler);
  }
  void Loaded() override { g_log.push_back(Name() + " loaded"); }

  void Click() {
    // Without a handler a click does nothing. Otherwise the component passes itself as the sender,
    // which is how the handler's log entry gets its name.
    if (on_click_) on_click_(this);
  }
  TComponent* Parent() const { return parent_; }
  const std::vector<TPropertyValue>& Values() const { return values_; }

 private:
  std::string class_name_;
  bool strict_;
  TComponent* parent_ = nullptr;
  TNotifyEvent on_click_;
  // Every accepted value in the order given, so Values().back() is the last property that was set.
  std::vector<TPropertyValue> values_;
};

// A component that is not a TRecorder, so the cast in Keep fails on it. The test of a field of
// another type needs exactly that.
class TPlain : public TComponent {
 public:
  using TComponent::TComponent;
  std::string_view ClassName() const override { return "TReaderPlain"; }
};

TComponent* NewItem(TComponent* owner) {
  // Logged before the constructor runs, which lets a test see that creation comes before the
  // parent and the name are set.
  g_log.push_back("new TReaderItem");
  return new TRecorder(owner, "TReaderItem", true);
}
TComponent* NewPlain(TComponent* owner) { return new TPlain(owner); }

// Registration runs as the initialiser of a static variable, so both classes are known before a
// test body starts. SetUp reads the flag.
const bool g_registered = [] {
  RegisterComponentClass("TReaderItem", NewItem);
  RegisterComponentClass("TReaderPlain", NewPlain);
  return true;
}();

std::string NameOf(TObject* sender) {
  // The cast gives null both for a null sender and for an object that is not a component, and
  // either is shown as a question mark.
  auto* c = dynamic_cast<TComponent*>(sender);
  return c ? c->Name() : "?";
}

// A method binder that logs the method's name, the sender and the root it was bound on.
TPublishedMembers::MethodBinder Logging(std::string method) {
  // Binding has two stages. The outer function is called with the root when an event is bound and
  // returns the handler; the handler runs at each click. It holds the root by reference, so the
  // root must outlive every component that keeps the handler, while the method name is copied into
  // it.
  return [method](TComponent& root) {
    return [method, &root](TObject* sender) {
      g_log.push_back(method + "(" + NameOf(sender) + ") on " + root.Name());
    };
  };
}

class ReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(g_registered);
    // The log is global and still holds the entries of the test before, so each test has to start
    // by emptying it.
    g_log.clear();
  }

  // A field setter that keeps the component and refuses anything but a recorder.
  TPublishedMembers::FieldSetter Keep(TRecorder*& slot, std::string name) {
    return [&slot, name](TComponent&, TComponent* c) {
      // Casting to a reference throws std::bad_cast for anything but a TRecorder. Then neither the
      // slot nor the log is changed, and the reader is expected to report it as a field that
      // cannot hold the component. The slot is captured by reference, so it must live as long as
      // the setter is used.
      slot = &dynamic_cast<TRecorder&>(*c);
      g_log.push_back("field " + name);
    };
  }

  // The root is built by the fixture, not by the reader, so it has no owner and no "new" entry
  // ever appears for it. The setters in published_ write straight into item1_ and item2_ below.
  TRecorder root_{nullptr, "TReaderForm", true};
  TRecorder* item1_ = nullptr;
  TRecorder* item2_ = nullptr;
  TPublishedMembers published_ = TPublishedMembers("TReaderForm")
                                     .Field("Item1", Keep(item1_, "Item1"))
                                     .Field("Item2", Keep(item2_, "Item2"))
                                     .Method("ItemClick", Logging("ItemClick"))
                                     .Method("OtherClick", Logging("OtherClick"));
};

TEST_F(ReaderTest, BuildsComponentsInOrderWithOwnerParentFieldsAndEvents) {
  const char* text =
      "# a test window\r\n"
      "Form: TReaderForm {\n"
      "  Left = 10   # the root's own property\n"
      "  Item1: TReaderItem {\n"
      "    Caption = 'It''s'\n"
      "    Item2: TReaderItem {\n"
      "      Left = -5\n"
      "      OnClick = OtherClick\n"
      "    }\n"
      "    OnClick = ItemClick\n"
      "  }\n"
      "  Item3: TReaderItem { Items = [a, b] }\n"
      "  Caption = 'after'\n"
      "}\n";
  ReadComponent(text, root_, published_);

  // The order is the contract. A new component gets its parent, then its name, then its contents
  // in the order of the text. Its field is set at its closing brace, so "field Item2" comes before
  // "Item1.OnClick", which follows the nested block. Loaded comes last of all, once the whole text
  // has been read: the children in the order they were created, then the root.
  const std::vector<std::string> expected = {"name Form",
                                             "Form.Left = 10",
                                             "new TReaderItem",
                                             "parent Form",
                                             "name Item1",
                                             "Item1.Caption = 'It''s'",
                                             "new TReaderItem",
                                             "parent Item1",
                                             "name Item2",
                                             "Item2.Left = -5",
                                             "Item2.OnClick",
                                             "field Item2",
                                             "Item1.OnClick",
                                             "field Item1",
                                             "new TReaderItem",
                                             "parent Form",
                                             "name Item3",
                                             "Item3.Items = [a, b]",  // no field: fine
                                             "Form.Caption = 'after'",
                                             "Item1 loaded",
                                             "Item2 loaded",
                                             "Item3 loaded",
                                             "Form loaded"};
  EXPECT_EQ(g_log, expected);

  ASSERT_NE(item1_, nullptr);
  ASSERT_NE(item2_, nullptr);
  EXPECT_EQ(root_.Components().size(), 3u);  // the root owns all, nested or not
  EXPECT_EQ(item1_->Owner(), &root_);
  EXPECT_EQ(item2_->Owner(), &root_);
  EXPECT_EQ(item1_->Parent(), &root_);
  // Ownership and parenthood differ here: the root owns Item2, but its parent is the component
  // whose braces enclose it.
  EXPECT_EQ(item2_->Parent(), item1_);
  EXPECT_EQ(root_.FindComponent("Item3")->Owner(), &root_);

  // Each event calls its own method with the clicked component as sender.
  g_log.clear();
  // The read bound Item2's event first and to the other method, so swapped or shared handlers
  // would show up in these two entries.
  item1_->Click();
  item2_->Click();
  EXPECT_EQ(g_log, (std::vector<std::string>{"ItemClick(Item1) on Form", "OtherClick(Item2) on Form"}));
}

TEST_F(ReaderTest, ReadsEveryKindOfValue) {
  const auto photo = FindResourceBytes("PHOTO");
  // Each value is written as in a description and paired with what Show should make of it. The two
  // 19-digit numbers are the limits of a signed 64-bit integer. The lower one has to be read with
  // its sign, since 9223372036854775808 alone is already too large. In the string with a tab, the
  // C++ escape puts a real tab in the text, and the # inside the quotes must not start a comment.
  const struct {
    const char* written;
    std::string read;
  } cases[] = {
      {"0", "0"},
      {"+7", "7"},
      {"-11", "-11"},
      {"9223372036854775807", "9223372036854775807"},
      {"-9223372036854775808", "-9223372036854775808"},
      {"''", "''"},
      {"'-->>'", "'-->>'"},
      {"'a''b'''", "'a''b'''"},
      {"'tab\there # not a comment'", "'tab\there # not a comment'"},
      {"True", "True"},
      {"clBtnFace", "clBtnFace"},
      {"[]", "[]"},
      {"[ fsBold ]", "[fsBold]"},
      {"[fsBold,fsItalic , fsUnderline]", "[fsBold, fsItalic, fsUnderline]"},
      {"@PHOTO", "@" + std::to_string(photo.size()) + " bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.written);
    g_log.clear();
    // Tag takes any kind of value on a strict recorder. The same root can be read into again and
    // again because these texts create no children whose names could clash.
    ReadComponent(std::string("F: TReaderForm { Tag = ") + c.written + " }", root_, published_);
    // Three entries make up a good read: the root's name, the property, and the root being loaded.
    // The property is therefore entry 1.
    ASSERT_EQ(g_log.size(), 3u);
    EXPECT_EQ(g_log[1], "F.Tag = " + c.read);
  }
  // The resource arrives as the embedded bytes themselves, not a copy.
  EXPECT_EQ(root_.Values().back().binary.data(), photo.data());
}

TEST_F(ReaderTest, BadTextIsRefusedNamingWhatAndWhere) {
  std::string deep = "F: TReaderForm {\n";
  for (int i = 2; i <= 40; ++i) deep += "C" + std::to_string(i) + ": TReaderItem {\n";
  const struct {
    const char* what;
    std::string text;
    std::string message;
    bool class_not_found = false;
  } cases[] = {
      {"unknown class", "F: TReaderForm {\n  A: TNoSuch {}\n}", "Line 2: Class TNoSuch not found", true},
      {"unknown property", "F: TReaderForm {\n Item1: TReaderItem {\n  Colour = 1\n }\n}",
       "Line 3: Property Colour does not exist in TReaderItem"},
      {"wrong value type", "F: TReaderForm {\n  Left = 'x'\n}", "Line 2: Invalid property value for Left"},
      {"unknown event", "F: TReaderForm {\n  OnDblClick = ItemClick\n}",
       "Line 2: Property OnDblClick does not exist in TReaderForm"},
      {"unknown method", "F: TReaderForm {\n  OnClick = Item1Click\n}",
       "Line 2: Method Item1Click does not exist in TReaderForm"},
      {"wrong root class", "\nF: TForm1 {}", "Line 2: Root class TForm1 is not TReaderForm"},
      {"unterminated string", "F: TReaderForm {\n  Caption = 'abc\n}", "Line 2: Unterminated string"},
      {"string at the end", "F: TReaderForm {\n  Caption = 'abc", "Line 2: Unterminated string"},
      {"control character in string", "F: TReaderForm {\n  Caption = 'a\x01'\n}",
       "Line 2: Invalid character 0x01 in string"},
      {"missing brace", "F: TReaderForm {\n  Item1: TReaderItem {\n}\n",
       "Line 4: Missing '}' at the end of F"},
      {"missing inner brace", "F: TReaderForm {\n  Item1: TReaderItem {",
       "Line 2: Missing '}' at the end of Item1"},
      {"integer overflow", "F: TReaderForm {\n  Left = 9223372036854775808\n}",
       "Line 2: Integer 9223372036854775808 is out of range"},
      {"negative overflow", "F: TReaderForm {\n  Left = -9223372036854775809\n}",
       "Line 2: Integer -9223372036854775809 is out of range"},
      {"long number", "F: TReaderForm {\n  Left = " + std::string(1000, '9') + "\n}",
       "Line 2: Integer " + std::string(40, '9') + "... is out of range"},
      {"bad number", "F: TReaderForm {\n  Left = 12px\n}", "Line 2: Invalid number 12px"},
      {"too deep", deep, "Line 33: Component C33 is nested too deeply"},
      {"unknown resource", "F: TReaderForm {\n  Data = @NOSUCH\n}", "Line 2: Resource NOSUCH not found"},
      {"trailing garbage", "F: TReaderForm {}\n\nx", "Line 3: Unexpected x after the end of F"},
      {"extra brace", "F: TReaderForm {}}", "Line 1: Unexpected '}' after the end of F"},
      {"invalid character", "F: TReaderForm {\n  Left = 1;\n}", "Line 2: Invalid character ';'"},
      {"binary garbage", std::string("F: TReaderForm {\n\xff\n}"), "Line 2: Invalid character 0xFF"},
      {"no value", "F: TReaderForm {\n  Left =\n}", "Line 3: Expected a value for Left but found '}'"},
      {"no equals sign", "F: TReaderForm {\n  Left 1\n}",
       "Line 2: Expected '=' or ':' after Left but found 1"},
      {"unclosed set", "F: TReaderForm {\n  Items = [a b]\n}", "Line 2: Expected ',' or ']' but found b"},
      {"set of numbers", "F: TReaderForm {\n  Items = [1]\n}", "Line 2: Expected a set element but found 1"},
      {"dotted value", "F: TReaderForm {\n  Tag = a.b\n}", "Line 2: Invalid value a.b"},
      {"dotted component", "F: TReaderForm {\n  A.B: TReaderItem {}\n}",
       "Line 2: Invalid component name A.B"},
      {"empty text", "  # nothing\n", "Line 2: Expected a component name but found the end of the text"},
      {"duplicate name", "F: TReaderForm {\n  Item3: TReaderItem {}\n  Item3: TReaderItem {}\n}",
       "Line 3: Duplicate component name Item3"},
      {"field of another type", "F: TReaderForm {\n  Item1: TReaderPlain {}\n}",
       "Line 2: Field Item1 of TReaderForm cannot hold a TReaderPlain"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new root for each case, because a failed read can leave components behind, and a second
    // Item1 or Item3 on the same root would be refused as a duplicate.
    TRecorder root(nullptr, "TReaderForm", true);
    g_log.clear();
    try {
      ReadComponent(c.text, root, published_);
      ADD_FAILURE() << "accepted";
    } catch (const EReadError& e) {
      // The whole message is compared, so changing any wording in the reader means changing this
      // table too.
      EXPECT_EQ(e.Message(), c.message);
      // An unknown class has its own exception type derived from EReadError. The handler catches
      // the base by reference, so the cast can still tell the two apart, and it must fail for all
      // the other cases.
      EXPECT_EQ(dynamic_cast<const EClassNotFound*>(&e) != nullptr, c.class_not_found);
    }
    // Nothing is told it is loaded when the description as a whole failed.
    for (const auto& entry : g_log) EXPECT_EQ(entry.find("loaded"), std::string::npos) << entry;
  }
}

TEST_F(ReaderTest, EveryCutOrDamagedDescriptionFailsCleanly) {
  const std::string text =
      "F: TReaderForm {\n  Left = -10\n  Item1: TReaderItem {\n    Caption = 'a''b'\n"
      "    Items = [x, y]\n    OnClick = ItemClick\n  }\n  Data = @PHOTO\n}\n";
  // Gives true when the text was read and false when it was refused with EReadError. Any other
  // exception passes through to the caller, which is what the last loop looks for. Root, field and
  // table are new on each call, so a damaged read cannot affect the next.
  const auto read = [&](const std::string& t) {
    TRecorder root(nullptr, "TReaderForm", true);
    TRecorder* item = nullptr;
    const TPublishedMembers published = TPublishedMembers("TReaderForm")
                                            .Field("Item1", Keep(item, "Item1"))
                                            .Method("ItemClick", Logging("ItemClick"));
    try {
      ReadComponent(t, root, published);
      return true;
    } catch (const EReadError&) {
      return false;
    }
  };
  // The undamaged text has to be accepted first, or the refusals that follow would prove nothing.
  // The cuts stop before the last brace because the text is already complete once that brace is
  // there; only a line break comes after it.
  ASSERT_TRUE(read(text));
  // Every cut short of the closing brace fails.
  for (std::size_t n = 0; n < text.rfind('}'); ++n) EXPECT_FALSE(read(text.substr(0, n))) << n;
  // Every byte replaced by characters of the syntax fails or reads: nothing else escapes.
  for (std::size_t i = 0; i < text.size(); ++i)
    for (char c : std::string_view("{}[]:='@#,\n\0-9x", sizeof "{}[]:='@#,\n\0-9x" - 1)) {
      // Some damage still leaves a valid description: a 9 in place of the 1 turns Left = -10 into
      // -90. The result of read is therefore ignored. The characters tried include a zero byte,
      // which is why their number comes from sizeof and not from a search for the terminator.
      std::string damaged = text;
      damaged[i] = c;
      EXPECT_NO_THROW(read(damaged)) << i << " " << int{c};
    }
}

// Stands in for the window's classes for the length of one test, then puts back what was there.
class ClassOverride {
 public:
  ClassOverride(std::string name, TComponentFactory factory)
      : name_(std::move(name)), previous_(FindComponentClass(name_)) {
    // The old factory has been fetched by now, since members are initialised before the body runs.
    // name_ must stay declared before previous_, whose lookup uses it after the parameter has been
    // moved away.
    RegisterComponentClass(name_, factory);
  }
  // Runs when the scope is left, also when a failed ASSERT returns early, so later tests find the
  // earlier registration again.
  ~ClassOverride() { RegisterComponentClass(name_, previous_); }
  // A copy would put the old factory back a second time, possibly over a newer registration.
  ClassOverride(const ClassOverride&) = delete;
  ClassOverride& operator=(const ClassOverride&) = delete;

 private:
  std::string name_;
  TComponentFactory previous_;
};

TEST_F(ReaderTest, MainWindowDescriptionDeliversItsTable) {
  // The overrides need names: an unnamed temporary would be destroyed at once and put the old
  // class back before the read. Their factories log nothing, so the expected list has no "new"
  // entries.
  const ClassOverride image(
      "TImage", [](TComponent* owner) -> TComponent* { return new TRecorder(owner, "TImage", false); });
  const ClassOverride button(
      "TButton", [](TComponent* owner) -> TComponent* { return new TRecorder(owner, "TButton", false); });
  // Lenient, like the two components, because the description sets properties such as Color and
  // Font.Name that a strict recorder refuses.
  TRecorder form(nullptr, "TForm1", false);
  TRecorder* image1 = nullptr;
  TRecorder* button1 = nullptr;
  const TPublishedMembers published = TPublishedMembers("TForm1")
                                          .Field("Image1", Keep(image1, "Image1"))
                                          .Field("Button1", Keep(button1, "Button1"))
                                          .Method("Button1Click", Logging("Button1Click"));
  const auto text = FindResourceBytes("TFORM1");
  // The resource is raw bytes with no promise of a terminating zero, so its size is passed along
  // with the pointer.
  ReadComponent(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()), form, published);

  const auto photo = FindResourceBytes("PHOTO");
  const std::string picture = "Image1.Picture.Data = @" + std::to_string(photo.size()) + " bytes";
  const std::vector<std::string> expected = {"name Form1",
                                             "Form1.Left = 301",
                                             "Form1.Top = 225",
                                             "Form1.Width = 618",
                                             "Form1.Height = 348",
                                             "Form1.Caption = 'Form1'",
                                             "Form1.Color = clBtnFace",
                                             "Form1.Font.Charset = DEFAULT_CHARSET",
                                             "Form1.Font.Color = clWindowText",
                                             "Form1.Font.Height = -11",
                                             "Form1.Font.Name = 'MS Sans Serif'",
                                             "Form1.Font.Style = []",
                                             "Form1.OldCreateOrder = False",
                                             "Form1.PixelsPerInch = 96",
                                             "Form1.TextHeight = 13",
                                             "parent Form1",
                                             "name Image1",
                                             "Image1.Left = 0",
                                             "Image1.Top = 0",
                                             "Image1.Width = 240",
                                             "Image1.Height = 320",
                                             "Image1.AutoSize = True",
                                             picture,
                                             "field Image1",
                                             "parent Form1",
                                             "name Button1",
                                             "Button1.Left = 248",
                                             "Button1.Top = 136",
                                             "Button1.Width = 75",
                                             "Button1.Height = 25",
                                             "Button1.Caption = '-->>'",
                                             "Button1.TabOrder = 0",
                                             "Button1.OnClick",
                                             "field Button1",
                                             "Image1 loaded",
                                             "Button1 loaded",
                                             "Form1 loaded"};
  // The complete log is compared, so a property that is added, lost or moved in the description
  // fails the test. A dotted name such as Font.Height reaches SetProperty as one name.
  EXPECT_EQ(g_log, expected);

  // The picture record: class name, length, and the photo's own bytes.
  ASSERT_NE(image1, nullptr);
  // Picture.Data is the last property set on Image1, as the expected log shows, so it is the last
  // value kept.
  const auto data = image1->Values().back().binary;
  EXPECT_EQ(data.data(), photo.data());
  // Before the photo come one length byte, ten letters and a four-byte count, 15 in all.
  EXPECT_EQ(data.size(), 15 + std::filesystem::file_size(GV_PHOTO_JPG));
  ASSERT_GE(data.size(), 11u);
  // The hex escape ends at the T, which is no hex digit, so the first byte is 10, the length of
  // the name. With its ten letters that makes the 11 bytes compared; the size check above keeps
  // the comparison inside the data.
  EXPECT_EQ(std::memcmp(data.data(), "\x0ATJPEGImage", 11), 0);

  ASSERT_NE(button1, nullptr);
  g_log.clear();
  // Shows that the event in the description reaches the method of that name with the button as
  // sender.
  button1->Click();
  EXPECT_EQ(g_log, std::vector<std::string>{"Button1Click(Button1) on Form1"});
}

}  // namespace
}  // namespace gv
