// Components (ownership, notification), string lists, hint texts and menu texts.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/vcl/Classes.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Menus.h"

namespace vcl {
namespace {

// Records its own destruction and the removals it hears of.
class TWitness : public TComponent {
public:
    // The log is borrowed: the destructor and Notification both write through this pointer, so the
    // string vector has to outlive each witness. The tests declare it before the witnesses they
    // keep on the stack.
    TWitness(TComponent* AOwner, std::vector<std::string>* Log, std::string AName) : TComponent(AOwner), FLog(Log) {
        Name = std::move(AName);
    }
    ~TWitness() override { FLog->push_back("free " + Name); }
    TComponent* Link = nullptr;

protected:
    // Link is cleared as the removal is recorded, so a second notice about the same component
    // would no longer match and would log nothing. Other operations, and removals of components
    // that are not Link, leave the log alone.
    void Notification(TComponent* AComponent, TOperation Operation) override {
        TComponent::Notification(AComponent, Operation);
        if (Operation == opRemove && AComponent == Link) {
            Link = nullptr;
            FLog->push_back(Name + " lost link");
        }
    }

private:
    std::vector<std::string>* FLog;
};

TEST(Component, OwnerFreesItsComponentsLastMadeFirst) {
    std::vector<std::string> log;
    auto* owner = new TWitness(nullptr, &log, "owner");
    new TWitness(owner, &log, "a");
    new TWitness(owner, &log, "b");
    EXPECT_EQ(owner->ComponentCount(), 2);
    // The order follows from the destructor chain: the owner's own body logs first, then its
    // component part frees what it owns from the end of the list, so b goes before a.
    delete owner;
    EXPECT_EQ(log, (std::vector<std::string>{"free owner", "free b", "free a"}));
}

TEST(Component, FreedComponentLeavesItsOwnerAndItsLinks) {
    std::vector<std::string> log;
    // This owner lives on the stack and is destroyed at the end of the test, after a was deleted
    // by hand. If a did not leave the owner's list, it would be freed a second time there.
    TWitness owner(nullptr, &log, "owner");
    auto* a = new TWitness(&owner, &log, "a");
    TWitness watcher(nullptr, &log, "watcher");
    watcher.Link = a;
    // Setting Link alone registers nothing. This call is what makes a tell the watcher, which does
    // not own it, when it goes.
    a->FreeNotification(&watcher);
    delete a;
    EXPECT_EQ(owner.ComponentCount(), 0);
    EXPECT_EQ(watcher.Link, nullptr);
    // The witness's own destructor runs before its component part tells the watcher.
    EXPECT_EQ(log, (std::vector<std::string>{"free a", "watcher lost link"}));
}

TEST(Component, LinksCountOneByOne) {
    std::vector<std::string> log;
    auto* a = new TWitness(nullptr, &log, "a");
    TWitness watcher(nullptr, &log, "watcher");
    watcher.Link = a;
    a->FreeNotification(&watcher);
    // One registration and one removal leave no relation, so deleting a later reaches nobody.
    a->RemoveFreeNotification(&watcher);
    auto* b = new TWitness(nullptr, &log, "b");
    b->FreeNotification(&watcher);
    watcher.FreeNotification(b);  // a second relation of the same pair
    // The pair was linked twice, once from each side, and one removal takes away one of the two. A
    // plain set of partners would lose the whole relation here, and the watcher would miss the end
    // of b.
    b->RemoveFreeNotification(&watcher);
    delete a;
    EXPECT_EQ(watcher.Link, a);  // not told: the only link was dropped
    // The witness reacts only to the component in Link, so it has to point at b before b is
    // deleted.
    watcher.Link = b;
    delete b;
    EXPECT_EQ(watcher.Link, nullptr);  // one link was left, so it was told, once
    EXPECT_EQ(log, (std::vector<std::string>{"free a", "free b", "watcher lost link"}));
}

TEST(Component, FindComponentIgnoresLetterCaseAndMovesBetweenOwners) {
    std::vector<std::string> log;
    TWitness one(nullptr, &log, "one"), two(nullptr, &log, "two");
    auto* item = new TWitness(&one, &log, "WheelMenu");
    EXPECT_EQ(one.FindComponent("wheelmenu"), item);
    EXPECT_EQ(one.FindComponent(""), nullptr);
    // Inserting an owned component takes it from its previous owner first. Otherwise both lists
    // would hold it and both destructors would free it.
    two.InsertComponent(item);
    EXPECT_EQ(item->Owner(), &two);
    EXPECT_EQ(one.ComponentCount(), 0);
    EXPECT_EQ(two.ComponentCount(), 1);
    EXPECT_THROW(one.Components(0), EListError);
}

TEST(StringList, InsertDeleteAndBounds) {
    TStringList l;
    int changes = 0;
    struct TCounter {
        int* N;
        void Changed(TObject*) { ++*N; }
    } counter{&changes};
    // Hooked up while the list is still empty, so the count covers each edit below: two adds, one
    // insert and one delete make 4.
    l.OnChange = TNotifyEvent::Of<&TCounter::Changed>(&counter);
    l.Add("b");
    l.Insert(0, "a");
    l.Add("c");
    // Each string is followed by CR LF, the last one too.
    EXPECT_EQ(l.Text(), "a\r\nb\r\nc\r\n");
    l.Delete(1);
    EXPECT_EQ(l[1], "c");
    // The search ignores letter case: "C" finds "c", which moved from index 2 to 1 when "b" was
    // deleted.
    EXPECT_EQ(l.IndexOf("C"), 1);
    EXPECT_EQ(l.IndexOf("x"), -1);
    // With two strings left, index 2 is one past the last, insert position 3 lies beyond the end
    // and -1 below the start. The three refused calls fire no change event, which the final count
    // confirms.
    EXPECT_THROW(l.Get(2), EListError);
    EXPECT_THROW(l.Insert(3, "x"), EListError);
    EXPECT_THROW(l.Delete(-1), EListError);
    EXPECT_EQ(changes, 4);
}

TEST(StringList, TextSplitsAtEveryLineBreakKind) {
    struct TCase {
        const char* Text;
        std::vector<std::string> Lines;
    };
    // CR LF counts as one break, and a lone CR or LF as one each. A break ends a line rather than
    // starting a new one, so "a\r\nb\r\n" gives two strings and "\r\n" one empty string, while an
    // empty text gives none.
    const TCase cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\n\nb", {"a", "", "b"}},
        {"\r\n", {""}},
    };
    for (const TCase& c : cases) {
        TStringList l;
        l.SetText(c.Text);
        std::vector<std::string> got;
        for (int32_t i = 0; i < l.Count(); ++i) got.push_back(l[i]);
        EXPECT_EQ(got, c.Lines) << '"' << c.Text << '"';
    }
}

TEST(StringList, SortedListKeepsOrderAndFinds) {
    TStringList l;
    for (const char* s : {"pear", "Apple", "fig"}) l.Add(s);
    // Turning sorting on reorders the strings already there, to Apple, fig, pear. From then on Add
    // looks up the place itself instead of appending.
    l.SetSorted(true);
    l.Add("banana");
    l.Add("apple");  // duplicates stay, after their equals
    std::vector<std::string> got;
    for (int32_t i = 0; i < l.Count(); ++i) got.push_back(l[i]);
    EXPECT_EQ(got, (std::vector<std::string>{"Apple", "apple", "banana", "fig", "pear"}));
    int32_t at = -1;
    EXPECT_TRUE(l.Find("FIG", at));
    EXPECT_EQ(at, 3);
    // A failed search still sets the index: "grape" belongs after fig at 3 and before pear at 4,
    // so it reports 4.
    EXPECT_FALSE(l.Find("grape", at));
    EXPECT_EQ(at, 4);  // where it would go
}

TEST(StringList, AssignCopiesStringsAndObjects) {
    TStringList a, b;
    // The marker is a local variable, so the lists may carry its address but must never free it.
    TObject marker;
    a.AddObject("x", &marker);
    a.Add("y");
    // This string must be gone after Assign, which replaces the contents rather than adding to
    // them.
    b.Add("old");
    b.Assign(&a);
    ASSERT_EQ(b.Count(), 2);
    EXPECT_EQ(b.GetObject(0), &marker);
    EXPECT_EQ(b[1], "y");
}

TEST(MulDiv, RoundsHalvesAwayFromZeroIn64Bits) {
    struct TCase {
        int32_t A, M, D, Expected;
    };
    // 5*3/2 is 7.5 and gives 8, and one negative factor or divisor mirrors it to -8. Thirds go to
    // the nearest: 1/3 gives 0 and 2/3 gives 1. A zero divisor returns the first argument
    // unchanged, here 9.
    const TCase cases[] = {
        {5, 3, 2, 8},
        {-5, 3, 2, -8},
        {5, -3, 2, -8},
        {5, 3, -2, -8},
        {1, 1, 2, 1},
        {-1, 1, 2, -1},
        {1, 1, 3, 0},
        {2, 1, 3, 1},
        {7, 0, 3, 0},
        {9, 4, 0, 9},
        {2000000000, 3, 4, 1500000000},  // the product needs 64 bits
    };
    for (const TCase& c : cases) EXPECT_EQ(MulDiv(c.A, c.M, c.D), c.Expected) << c.A << "*" << c.M << "/" << c.D;
}

TEST(Hints, ShortAndLongParts) {
    struct TCase {
        const char* Hint;
        const char* Short;
        const char* Long;
    };
    // Only the first bar divides, so "a|b|c" keeps "b|c" as its long part. Without a bar the whole
    // text serves as both parts. With a bar an empty part stays empty and is not filled from the
    // other: "Reset|" has no long hint.
    const TCase cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"|^b^aFrequency scale", "", "^b^aFrequency scale"},
        {"Amp|Amplification", "Amp", "Amplification"},
        {"a|b|c", "a", "b|c"},
        {"Reset|", "Reset", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(GetShortHint(c.Hint), c.Short) << c.Hint;
        EXPECT_EQ(GetLongHint(c.Hint), c.Long) << c.Hint;
    }
}

TEST(MenuTexts, ShortcutsAndHotkeys) {
    using namespace platform;
    struct TShortCase {
        TShortCut Value;
        const char* Text;
    };
    // The modifiers come out as Shift, Ctrl, Alt. A code that is no key empties the whole text, so
    // no lone "Ctrl+" remains.
    const TShortCase shorts[] = {
        {scNone, ""},
        {ShortCut('R', {ssCtrl}), "Ctrl+R"},
        {ShortCut(VkF3, {}), "F3"},
        {ShortCut(VkDelete, {ssShift, ssCtrl, ssAlt}), "Shift+Ctrl+Alt+Del"},
        {ShortCut(VkNumpad0 + 7, {}), "Num 7"},
        {ShortCut(0x300, {ssCtrl}), ""},  // not a key
    };
    for (const TShortCase& c : shorts) EXPECT_EQ(ShortCutToText(c.Value), c.Text) << c.Value;

    struct THotCase {
        const char* Caption;
        const char* Stripped;
        char Hotkey;
    };
    // A single ampersand marks the next character and disappears, while a pair stands for one
    // literal ampersand and marks nothing. In "&&Co &x" the pair is used up first, so the hotkey
    // is X and not C. Hotkeys are reported in upper case, 0 meaning none, and an ampersand at the
    // very end is dropped.
    const THotCase hots[] = {
        {"&Reset", "Reset", 'R'},  {"Save &as", "Save as", 'A'}, {"Salt && pepper", "Salt & pepper", 0},
        {"&&Co &x", "&Co x", 'X'}, {"end&", "end", 0},           {"-", "-", 0},
    };
    for (const THotCase& c : hots) {
        EXPECT_EQ(StripHotkey(c.Caption), c.Stripped) << c.Caption;
        EXPECT_EQ(GetHotkey(c.Caption), c.Hotkey) << c.Caption;
    }
}

TEST(MenuItems, TreeOwnershipAndRadioGroups) {
    auto* root = new TMenuItem();
    auto* a = new TMenuItem();
    auto* b = new TMenuItem();
    auto* c = new TMenuItem();
    for (TMenuItem* i : {a, b, c}) {
        i->RadioItem = true;
        i->AutoCheck = true;
        root->Add(i);
    }
    // Checked before the clicks, so that clearing a or b would show up here if groups were not
    // kept apart.
    c->GroupIndex = 1;
    c->SetChecked(true);
    // No handler is set: AutoCheck alone makes the click check the item.
    a->Click();
    EXPECT_TRUE(a->Checked());
    b->Click();
    EXPECT_FALSE(a->Checked());  // same group
    EXPECT_TRUE(b->Checked());
    EXPECT_TRUE(c->Checked());  // another group
    EXPECT_NE(a->Command(), b->Command());
    EXPECT_EQ(b->MenuIndex(), 1);
    // From here the test owns b and has to delete it itself at the end, since root no longer will.
    root->Delete(1);  // out, not freed
    EXPECT_EQ(b->Parent(), nullptr);
    EXPECT_EQ(root->Count(), 2);
    delete c;  // freed: out of the tree
    EXPECT_EQ(root->Count(), 1);
    delete root;  // frees a with it
    delete b;
}

TEST(MenuItems, CommandsStayUniqueWhileItemsLive) {
    std::vector<std::unique_ptr<TMenuItem>> items;
    std::set<uint16_t> seen;
    for (int i = 0; i < 300; ++i) {
        // All the items are kept in the vector, because numbers need to differ only among items
        // that are alive. The set refuses a repeated number, and 0 is never handed out.
        items.push_back(std::make_unique<TMenuItem>());
        EXPECT_TRUE(seen.insert(items.back()->Command()).second);
        EXPECT_NE(items.back()->Command(), 0);
    }
}

}  // namespace
}  // namespace vcl
