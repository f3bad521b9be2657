import { createQtBridge, hasHostChannel } from '../bridge/qtBridge';
import { mountPages } from '../mountPages';
import { createPreviewBridge } from './previewBridge';

// The pages in a plain browser (the dev server, the page tests, the
// pictures): a fake host with sample data stands in for the program.
mountPages(hasHostChannel(window) ? createQtBridge() : createPreviewBridge(window));
