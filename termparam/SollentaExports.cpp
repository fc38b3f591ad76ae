// The JT808CFG_ functions over the page container.
#include "termparam/core/CSollentaApp.h"
#include "termparam/core/ParamBlock.h"
#include "termparam/include/Sollenta.h"
#include "termparam/pages/CDlgMain.h"

#include <QApplication>
#include <QLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace {

// The one container; a QPointer, so a host that destroyed it with its own
// window leaves no dangling pointer.
QPointer<CDlgMain> g_container;

std::unique_ptr<ParamStore> Decode(const BYTE* block, int length)
{
    auto store = std::make_unique<ParamStore>();
    if (DecodeParamBlock(block, length, store.get()) != 0)
        return nullptr;
    return store;
}

} // namespace

void* JT808CFG_DisplayConfig(void* host, const BYTE* block, int blockLength)
{
    // The host must be a live widget of this process: a destroyed or a
    // foreign pointer is refused, never touched.
    QWidget* hostWidget = nullptr;
    if (host) {
        for (QWidget* widget : QApplication::allWidgets())
            if (widget == host)
                hostWidget = widget;
    }
    if (!hostWidget)
        return nullptr;
    std::unique_ptr<ParamStore> store = Decode(block, blockLength);
    // A block that does not decode changes nothing: a partly filled store
    // could be saved and drop what it did not reach.
    if (!store)
        return nullptr;
    if (g_container) {
        g_container->ShowStore(std::move(store));
        return g_container.data();
    }
    auto* container = new CDlgMain(std::move(store), hostWidget);
    QLayout* layout = hostWidget->layout();
    if (!layout) {
        layout = new QVBoxLayout(hostWidget);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    layout->addWidget(container);
    container->setGeometry(hostWidget->contentsRect());
    container->show();
    g_container = container;
    return container;
}

void JT808CFG_ReleaseConfig()
{
    delete g_container.data();
    g_container = nullptr;
}

int JT808CFG_DllPreTranslateMessage(const MSG* message)
{
    if (!message)
        return 0;
    if (message->message >= WM_KEYFIRST && message->message <= WM_KEYLAST && message->wParam != VK_TAB)
        return 0;
    // Qt moves Tab through the container's controls itself.
    return 0;
}

int JT808CFG_ActivePage()
{
    return g_container ? g_container->ActivePage() : 0;
}

int JT808CFG_SaveConfig(char* buffer, int bufferSize, int* written)
{
    if (!g_container || !buffer)
        return 0;
    return g_container->SaveConfig(reinterpret_cast<uint8_t*>(buffer), bufferSize, written);
}

int JT808CFG_SetLanguage(const char* languageName)
{
    return theSollentaApp().SetLanguage(languageName);
}
