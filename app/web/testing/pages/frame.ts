// A page with the app frame's header, built from the real modules, for what needs real widths.

import '../../ui/theme.css';

import {createElement} from 'react';
import {createRoot} from 'react-dom/client';

import {Header} from '../../shell/Header';

const root = document.getElementById('root');
if (root) createRoot(root).render(createElement(Header));
