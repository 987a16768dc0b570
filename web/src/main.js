import { bootPage } from './boot.js';
import { errorText } from './dom.js';
import { showError } from './error-overlay.js';

bootPage().catch((error) => showError(errorText(error)));
