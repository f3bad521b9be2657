import { createQtBridge } from './bridge/qtBridge';
import { mountPages } from './mountPages';

// The program's pages: they talk to the program over its web channel.
mountPages(createQtBridge());
