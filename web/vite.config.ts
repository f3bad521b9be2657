import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The preview (the dev server, and `--mode preview` for the page tests and
// the pictures) starts the pages on a fake host; the program's build
// (dist-web, embedded in the binary) holds none of it.
const previewEntry: Plugin = {
  name: 'parlo-preview-entry',
  transformIndexHtml: { order: 'pre', handler: (html) => html.replace('/src/main.tsx', '/src/preview/main.tsx') },
};

export default defineConfig(({ command, mode }) => {
  const preview = command === 'serve' || mode === 'preview';
  return {
    plugins: [react(), preview ? previewEntry : null],
    build: {
      // The program embeds ../dist-web; fixed file names keep that list stable.
      outDir: preview ? '../build/web-preview' : '../dist-web',
      emptyOutDir: true,
      assetsInlineLimit: 0,
      rolldownOptions: {
        output: {
          entryFileNames: 'assets/index.js',
          chunkFileNames: 'assets/[name].js',
          assetFileNames: 'assets/[name][extname]',
        },
      },
    },
  };
});
