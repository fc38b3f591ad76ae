// The page container through the library's C header, loaded with dlopen as
// a host loads it.
#include "base/AppFolders.h"
#include "termparam/include/Sollenta.h"
#include "termparam/tests/TestBytes.h"
#include "testsupport/WidgetTextCheck.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QProcess>
#include <QTreeWidget>

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <set>

namespace {

// Loads the shared library once and drives its page container through the C functions a host would
// use. The Container fixture displays a parameter block in a group box, changes controls found by
// object name, takes the changes over with ActivePage and reads the resulting block with
// SaveConfig. That order matters, because SaveConfig returns the store and the store follows the
// controls only after a successful ActivePage. The library and its state are shared by the tests,
// so the fixture releases the container after each one. The last tests look at the exported names,
// at each page in both languages and at a host program run as its own process.
struct Library {
    Library()
    {
        // RTLD_NOW resolves the functions at load time, so an unresolved one shows here as a null
        // handle and not in the middle of a later test. RTLD_LOCAL keeps the library's names out
        // of the global scope, which leaves dlsym as the way to reach them.
        handle = dlopen(SOLLENTA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        Bind(display, "JT808CFG_DisplayConfig");
        Bind(release, "JT808CFG_ReleaseConfig");
        Bind(preTranslate, "JT808CFG_DllPreTranslateMessage");
        Bind(activePage, "JT808CFG_ActivePage");
        Bind(saveConfig, "JT808CFG_SaveConfig");
        Bind(setLanguage, "JT808CFG_SetLanguage");
    }
    ~Library()
    {
        if (handle)
            dlclose(handle);
    }
    template <class F>
    void Bind(F*& function, const char* name)
    {
        // F is deduced from the member, whose type comes from the header's declaration, so a
        // changed signature in the header reaches the calls below without a second edit here.
        function = reinterpret_cast<F*>(dlsym(handle, name));
    }

    void* handle = nullptr;
    decltype(JT808CFG_DisplayConfig)* display = nullptr;
    decltype(JT808CFG_ReleaseConfig)* release = nullptr;
    decltype(JT808CFG_DllPreTranslateMessage)* preTranslate = nullptr;
    decltype(JT808CFG_ActivePage)* activePage = nullptr;
    decltype(JT808CFG_SaveConfig)* saveConfig = nullptr;
    decltype(JT808CFG_SetLanguage)* setLanguage = nullptr;
};

Library& Lib()
{
    // Loaded at the first call and unloaded at process exit. Language and container therefore
    // outlive a single test unless they are reset.
    static Library library;
    return library;
}

// The names a shared object defines in its dynamic symbol table.
std::set<std::string> ExportedNames(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), {});
    std::set<std::string> names;
    // An unreadable or too short file gives an empty set, which the comparison with the expected
    // names then reports.
    if (file.size() < sizeof(Elf64_Ehdr))
        return names;
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file.data());
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file.data() + header->e_shoff);
    for (int i = 0; i < header->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM)
            continue;
        // For a symbol table section, sh_link is the index of the section with its strings, and
        // st_name is an offset into those strings.
        const char* strings = file.data() + sections[sections[i].sh_link].sh_offset;
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(file.data() + sections[i].sh_offset);
        for (size_t n = 0; n < sections[i].sh_size / sizeof(Elf64_Sym); ++n) {
            const int binding = ELF64_ST_BIND(symbols[n].st_info);
            // Undefined symbols are the library's imports and local ones can't be bound from
            // outside. Weak definitions count, since an inline function or template instance that
            // leaks out is exported just as a global one is.
            if (symbols[n].st_shndx != SHN_UNDEF && (binding == STB_GLOBAL || binding == STB_WEAK))
                names.insert(strings + symbols[n].st_name);
        }
    }
    return names;
}

struct Container : ::testing::Test {
    void SetUp() override
    {
        ASSERT_NE(Lib().handle, nullptr) << dlerror();
        // Set anew for each test, because the library stays loaded between them.
        Lib().setLanguage("english");
        host.resize(720, 460);
    }
    // Runs before the fixture's members are destroyed, so the host still exists while its
    // container is released.
    void TearDown() override { Lib().release(); }

    QWidget* Show(const Bytes& block)
    {
        return static_cast<QWidget*>(Lib().display(&host, block.data(), int(block.size())));
    }
    Bytes Save(int bufferSize = 1000)
    {
        // An empty result means SaveConfig refused. A block without items can't be mistaken for
        // it, since that still has its count byte, 00.
        Bytes buffer(static_cast<size_t>(bufferSize));
        int written = -1;
        if (!Lib().saveConfig(reinterpret_cast<char*>(buffer.data()), bufferSize, &written))
            return {};
        buffer.resize(static_cast<size_t>(written));
        return buffer;
    }
    // Null as long as no container has been built in the host.
    QTreeWidget* Tree() const { return host.findChild<QTreeWidget*>(QStringLiteral("1001")); }
    // One character per page in tree order: "10000000000" means that the first of the eleven pages
    // is checked and the others are not.
    std::string Checks() const
    {
        std::string checks;
        for (int i = 0; i < Tree()->topLevelItemCount(); ++i)
            checks += Tree()->topLevelItem(i)->checkState(0) == Qt::Checked ? '1' : '0';
        return checks;
    }
    void SetCheck(int item, bool checked)
    {
        Tree()->topLevelItem(item)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    template <class W>
    W* Control(const char* page, const char* name) const
    {
        // The search goes through the page first because control names repeat between pages: 1047
        // is a check box on the server page and a list on the report page.
        QWidget* p = host.findChild<QWidget*>(QString::fromLatin1(page));
        return p ? p->findChild<W*>(QString::fromLatin1(name)) : nullptr;
    }

    QGroupBox host;
};

// One count byte, then nine bytes per item: four for the id, one for the length, four for the
// value. Seven items make 1 + 7 * 9 = 64 bytes.
const Bytes kNetBlock = Block({Item(1, Dword(30)), Item(2, Dword(10)), Item(3, Dword(3)), Item(4, Dword(20)),
                               Item(5, Dword(4)), Item(6, Dword(60)), Item(7, Dword(5))});
// These ids belong to no page in the tree, so they check nothing, yet they have to survive a save.
const Bytes kCanBlock = Block({Item(0x100, Dword(1000)), Item(0x101, Word(10))});

} // namespace

TEST_F(Container, NothingToActivateOrSaveBeforeADisplay)
{
    EXPECT_EQ(Lib().activePage(), 0);
    EXPECT_TRUE(Save().empty());
    // A release with nothing displayed has to be harmless, as hosts may call it at any time.
    Lib().release();
    EXPECT_EQ(Lib().display(nullptr, kNetBlock.data(), int(kNetBlock.size())), nullptr);
    EXPECT_EQ(Lib().display(&host, nullptr, 1), nullptr);
    EXPECT_EQ(Lib().display(&host, kNetBlock.data(), 0), nullptr);
    // The count byte announces two items but only one follows, so the block is refused and no
    // container is built.
    EXPECT_EQ(Show(Hex("02 00000001 04 00000001")), nullptr);
    EXPECT_EQ(Tree(), nullptr);
}

TEST_F(Container, CheckedPagesFollowTheBlock)
{
    const struct {
        const char* name;
        Bytes block;
        const char* checks;
        Bytes saved; // after ActivePage with the checks as they are
    } cases[] = {
        {"empty block", Hex("00"), "00000000000", Hex("00")},
        // The items the terminal did not report are not sent as zeros.
        {"Net only", Block({Item(1, Dword(30))}), "10000000000", Block({Item(1, Dword(30))})},
        {"CANBus only", kCanBlock, "00000000000", kCanBlock},
        {"Net ids 1-7 kept beyond the page", kNetBlock, "10000000000", kNetBlock},
    };
    // The cases share one container with no release in between. Each therefore also shows that
    // nothing of the previous block stays behind: item 1 of "Net only" must not turn up in the
    // CANBus save.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget* container = Show(c.block);
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->parentWidget(), &host);
        EXPECT_EQ(Checks(), c.checks);
        EXPECT_EQ(Lib().activePage(), 1);
        const Bytes saved = Save();
        EXPECT_EQ(saved, c.saved) << HexDump(saved);
    }
}

TEST_F(Container, UncheckedPageDropsItsGroupAndCheckedPageAddsIt)
{
    ASSERT_NE(Show(kNetBlock), nullptr);
    // Unchecking the page removes its whole group, ids 1 to 7, even though their values were in
    // the block.
    SetCheck(0, false);
    SetCheck(8, true); // Image, absent from the block
    // Checked, the page sends what it shows: nothing, while no value is
    // chosen; then the values the operator chose.
    EXPECT_EQ(Lib().activePage(), 1);
    EXPECT_EQ(Save(), Hex("00")) << HexDump(Save());
    // Index 0 goes out as 1 in item 0x70, but index 5 goes out as 5 in 0x73, so the two lists
    // don't turn an index into a value in the same way.
    Control<QComboBox>("Image", "1141")->setCurrentIndex(0);
    Control<QComboBox>("Image", "1146")->setCurrentIndex(5);
    EXPECT_EQ(Lib().activePage(), 1);
    const Bytes expected = Block({Item(0x70, Dword(1)), Item(0x73, Dword(5))});
    EXPECT_EQ(Save(), expected) << HexDump(Save());
}

TEST_F(Container, LaterDisplayReturnsTheSameContainer)
{
    QWidget* first = Show(kNetBlock);
    ASSERT_NE(first, nullptr);
    // The selection is moved off the first page so that a later display which reset it would be
    // noticed.
    Tree()->setCurrentItem(Tree()->topLevelItem(2));
    EXPECT_EQ(Show(kCanBlock), first);
    EXPECT_EQ(Checks(), "00000000000");
    EXPECT_EQ(Tree()->currentItem(), Tree()->topLevelItem(2));
    // The second block has no item 1, so the 30 shown before must be cleared and not left
    // standing.
    EXPECT_EQ(Control<QLineEdit>("Net", "1027")->text(), QString());
}

TEST_F(Container, FailedLaterDisplayKeepsStoreAndPages)
{
    const Bytes block = Block({Item(1, Dword(30)), Item(0x100, Dword(7))});
    QWidget* container = Show(block);
    ASSERT_NE(container, nullptr);
    // The first item of this block decodes, its second is cut.
    EXPECT_EQ(Show(Hex("02 00000002 04 00000009 00000003")), nullptr);
    EXPECT_EQ(Control<QLineEdit>("Net", "1027")->text(), QStringLiteral("30"));
    EXPECT_EQ(Checks(), "10000000000");
    EXPECT_EQ(Lib().activePage(), 1);
    // Had the first item of the cut block reached the store, item 2 with the value 9 would appear
    // here. The saved order is the library's own: 1 then 0x100 went in, 0x100 comes out first.
    EXPECT_EQ(Save(), Block({Item(0x100, Dword(7)), Item(1, Dword(30))}));
}

TEST_F(Container, AllIdsComeBackByteForByte)
{
    const Bytes block = AllParamsBlock();
    ASSERT_NE(Show(block), nullptr);
    EXPECT_EQ(Checks(), "11111111111");
    EXPECT_EQ(Lib().activePage(), 1);
    const Bytes saved = Save();
    EXPECT_EQ(saved, block) << "got\n" << HexDump(saved) << "\nwanted\n" << HexDump(block);
    // One byte short of the block: nothing is written, the store stays.
    EXPECT_TRUE(Save(int(block.size()) - 1).empty());
    EXPECT_EQ(Save(), block);
}

TEST_F(Container, RefusedValueShowsItsPageAndChangesNothing)
{
    ASSERT_NE(Show(kNetBlock), nullptr);
    // isVisible is true only when the ancestors are shown too, so the visibility checks below need
    // a shown host.
    host.show();
    // Starts on another page, so that the switch to item 0 can only come from the refused value.
    Tree()->setCurrentItem(Tree()->topLevelItem(4));
    QLineEdit* edit = Control<QLineEdit>("Net", "1028");
    // One more than the largest 32-bit value, 4294967295.
    edit->setText(QStringLiteral("4294967296"));
    // A valid change next to the refused one. The save below must still hold 30 for item 1, which
    // shows that a refusal takes over none of the edits.
    Control<QLineEdit>("Net", "1027")->setText(QStringLiteral("99"));
    EXPECT_EQ(Lib().activePage(), 0);
    EXPECT_EQ(Tree()->currentItem(), Tree()->topLevelItem(0));
    EXPECT_TRUE(host.findChild<QWidget*>(QStringLiteral("Net"))->isVisible());
    EXPECT_FALSE(host.findChild<QWidget*>(QStringLiteral("Phone"))->isVisible());
    EXPECT_EQ(host.focusWidget(), edit);
    EXPECT_NE(edit->toolTip().indexOf(QStringLiteral("4294967295")), -1);
    EXPECT_EQ(Save(), kNetBlock);
    edit->setText(QStringLiteral("4294967295"));
    EXPECT_EQ(Lib().activePage(), 1);
    const Bytes saved = Save();
    ASSERT_EQ(saved.size(), kNetBlock.size());
    // Item 2 starts after the count byte and the nine bytes of item 1, so it covers bytes 10 to
    // 18.
    EXPECT_EQ(Bytes(saved.begin() + 10, saved.begin() + 19), Item(2, Dword(0xFFFFFFFF)));
}

TEST_F(Container, HostThatDestroysTheContainerLeavesNoDanglingPointer)
{
    {
        QGroupBox other;
        // The container is a child of this host and is deleted with it at the end of the scope,
        // without the library being asked.
        ASSERT_NE(Lib().display(&other, kNetBlock.data(), int(kNetBlock.size())), nullptr);
    }
    EXPECT_EQ(Lib().activePage(), 0);
    // Must not delete the container a second time.
    Lib().release();
    EXPECT_NE(Show(kNetBlock), nullptr);
}

TEST_F(Container, DestroyedAndForeignHostsAreRefused)
{
    // The address of a widget that no longer exists (kept as a number: it
    // is never read through).
    std::uintptr_t destroyed = 0;
    {
        QGroupBox gone;
        destroyed = reinterpret_cast<std::uintptr_t>(&gone);
    }
    // Plain memory with the alignment of an object. The library has to refuse it without treating
    // it as a widget.
    alignas(16) char foreign[512] = {};
    const struct {
        const char* name;
        void* host;
    } cases[] = {{"destroyed", reinterpret_cast<void*>(destroyed)}, {"foreign", foreign}, {"null", nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(Lib().display(c.host, kNetBlock.data(), int(kNetBlock.size())), nullptr) << c.name;
        EXPECT_EQ(Lib().activePage(), 0) << c.name;
    }
    // The refused hosts must not have left the library in a state that blocks a proper display.
    EXPECT_NE(Show(kNetBlock), nullptr);
}

TEST_F(Container, TabAndOtherKeysAreLeftToTheHost)
{
    ASSERT_NE(Show(kNetBlock), nullptr);
    const MSG keyA{nullptr, WM_KEYDOWN, 'A', 0, 0};
    const MSG tab{nullptr, WM_KEYDOWN, VK_TAB, 0, 0};
    // Zero tells the host that the message was not consumed and that it should go on handling it.
    EXPECT_EQ(Lib().preTranslate(&keyA), 0);
    EXPECT_EQ(Lib().preTranslate(&tab), 0);
}

TEST(SollentaLibrary, ExportsTheSixFunctionsByNameAndNothingElse)
{
    std::set<std::string> expected;
    for (int i = 0; i < 6; ++i) {
        // The ordinals run from 1 to 6 in table order.
        EXPECT_EQ(kSollentaOrdinals[i].ordinal, i + 1);
        expected.insert(kSollentaOrdinals[i].name);
        EXPECT_NE(dlsym(Lib().handle, kSollentaOrdinals[i].name), nullptr) << kSollentaOrdinals[i].name;
    }
    // Comparing whole sets catches an extra exported symbol as well as a missing one, which the
    // dlsym lookups above can't do.
    EXPECT_EQ(ExportedNames(SOLLENTA_LIBRARY_PATH), expected);
}

// The block's own texts, shown in the pages' edits.
const QStringList kBlockTexts = {"backup.example.com",
                                 "ic.example.com",
                                 "ic2.example.com",
                                 "cmnet2",
                                 "cmnet",
                                 "secret2",
                                 "secret",
                                 "user2",
                                 "user",
                                 QString::fromUtf8("京A12345")};

TEST(SollentaLibrary, ScreenshotsOfEveryPageInBothLanguages)
{
    QDir().mkpath(QStringLiteral(ZUQ_SCREENSHOT_DIR));
    const Bytes block = AllParamsBlock();
    for (const char* language : {"english", "chinese"}) {
        ASSERT_EQ(Lib().setLanguage(language), 1);
        // A new host for each language, so the pages are built again with that language's texts.
        QGroupBox host;
        host.resize(720, 460);
        ASSERT_NE(Lib().display(&host, block.data(), int(block.size())), nullptr);
        host.show();
        auto* tree = host.findChild<QTreeWidget*>(QStringLiteral("1001"));
        ASSERT_EQ(tree->topLevelItemCount(), 11);
        EXPECT_FALSE(tree->topLevelItem(0)->text(0).isEmpty());
        // Every page in full: the tree's names, the pages' captions and the
        // alarm list's names and titles whole and from the language's files.
        const CLanguageTextSet texts(GetProgramFolder() + "808Config/Language/" + language);
        // With no texts loaded, the check of the windows below would have nothing to compare
        // against.
        ASSERT_FALSE(texts.Empty());
        for (int i = 0; i < 11; ++i) {
            tree->setCurrentItem(tree->topLevelItem(i));
            // Lets pending layout and paint events run before the window is checked and grabbed.
            QCoreApplication::processEvents();
            SCOPED_TRACE(std::string(language) + " page " + std::to_string(10011 + i));
            EXPECT_THAT_WINDOW_TEXTS(host, texts, kBlockTexts);
            const QImage image = host.grab().toImage();
            const QString path = QStringLiteral("%1/sollenta_%2_%3.png")
                                     .arg(QStringLiteral(ZUQ_SCREENSHOT_DIR), QLatin1String(language))
                                     .arg(10011 + i);
            EXPECT_TRUE(image.save(path)) << path.toStdString();
        }
        // Released while the host is still alive, as in the fixture.
        Lib().release();
    }
    Lib().setLanguage("english");
}

TEST(SollentaHost, WritesBackTheBlockOfAFile)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/sollenta_host_test");
    QDir().mkpath(folder);
    // Item 0x100 stands first because the library saves in that order, which allows a comparison
    // byte by byte. Items 2 and 3 are reported zeros and must be kept, unlike values that were not
    // reported.
    const Bytes block = Block(
        {Item(0x100, Dword(7)), Item(1, Dword(30)), Item(2, Dword(0)), Item(3, Dword(0)), Item(0x83, TextValue("AB"))});
    {
        // The inner scope closes the stream, so the file is complete before the other process
        // reads it.
        std::ofstream out((folder + QStringLiteral("/in.808")).toStdString(), std::ios::binary);
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size()));
    }
    QProcess host;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the child process run without a display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(SOLLENTA_HOST_PATH),
               {QStringLiteral("--batch"), folder + QStringLiteral("/in.808"), folder + QStringLiteral("/out.808")});
    // The limit of 30 seconds turns a hanging host into a failed test.
    ASSERT_TRUE(host.waitForFinished(30000));
    EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardError().toStdString();
    std::ifstream in((folder + QStringLiteral("/out.808")).toStdString(), std::ios::binary);
    const Bytes saved((std::istreambuf_iterator<char>(in)), {});
    // The block comes back as it was: the Transport rows it does not hold
    // stay empty and are not written.
    EXPECT_EQ(Bytes(saved.begin() + 1, saved.begin() + 37), Bytes(block.begin() + 1, block.begin() + 37))
        << HexDump(saved);
    // Adds the count byte and the text item 0x83 to the four number items compared above.
    EXPECT_EQ(saved, block) << HexDump(saved);
    QDir(folder).removeRecursively();
}
