  // ---- Settings (after the shell's SITE and REPO) -------------------------
  // The maker's pages, profiles and X handle, and the outside sites. Every
  // entry built from the maker's site (Trace route, DNS lookup, the browser
  // entries, the blog) derives from SITE alone.
  const SITE_HOST = new URL(SITE).hostname;
  const SITE_HOME = new URL('/kestrune-homepage/', SITE).href;
  const SITE_HELP = new URL('/kestrune-homepage/kestrune-instructions/', SITE).href;
  const SITE_CONTACT = new URL('/contact/', SITE).href;
  const X_HANDLE = '@orvalith';
  const YOUTUBE = 'https://www.youtube.com/@orvalith';
  const FACEBOOK = 'https://www.facebook.com/orvalith';
  const X_PROFILE = 'https://x.com/' + X_HANDLE.slice(1);
  const INSTAGRAM = 'https://www.instagram.com/orvalith/';
  const PINTEREST = 'https://www.pinterest.com/orvalith/';
  const ASCIIMATION = 'https://www.asciimation.co.nz/';
  const TELEHACK = 'https://telehack.com/';
  const WEATHER = 'https://wttr.in/';
  const HACKER_TYPER = 'https://hackertyper.net/';
  const WIN93 = 'https://www.windows93.net/';
  const IE_NOTICE = 'https://www.microsoft.com/en-us/download/internet-explorer';

  // ---- Catalogue ---------------------------------------------------------
  const CATS = [
    { id: 'fav', name: 'Favorites' },
    { id: 'wset', name: 'Windows 11 Settings' },
    { id: 'wtool', name: 'Windows Tools' },
    { id: 'cpl', name: 'Control Panel' },
    { id: 'net', name: 'Networking' },
    { id: 'diag', name: 'Diagnostics' },
    { id: 'power', name: 'Power & Session' },
    { id: 'admin', name: 'Server Admin' },
    { id: 'ps', name: 'Terminal & Shell' },
    { id: 'office', name: 'Outlook / Office' },
    { id: 'web', name: 'Browsers' },
    { id: 'fun', name: 'Fun & Extras' },
    { id: 'vlt', name: 'Orvalith' },
  ];
  const D = [];
  function add(c, n, d, cmd, k) {
    D.push({ c: c, n: n, d: d, cmd: cmd, k: k });
  }

  // Rows are [name, description, command] (Terminal & Shell rows may carry a
  // fourth element, their own kind).
  const ROWS = {
    wset: [
      ['Settings home', 'Open the Settings app home page', 'ms-settings:'],
      ['Display', 'Resolution, scaling, multiple monitors & HDR', 'ms-settings:display'],
      ['Night light', 'Warmer screen colours for the evening', 'ms-settings:nightlight'],
      ['Sound', 'Output & input devices, volume levels', 'ms-settings:sound'],
      ['Notifications', 'App alerts, banners & notification sounds', 'ms-settings:notifications'],
      ['Focus / Do not disturb', 'Silence distractions with a focus session', 'ms-settings:quiethours'],
      ['Power & battery', 'Sleep timers, power mode & battery saver', 'ms-settings:powersleep'],
      ['Storage', 'Drive usage, Storage Sense & cleanup', 'ms-settings:storagesense'],
      ['Multitasking', 'Snap windows, virtual desktops & Alt+Tab', 'ms-settings:multitasking'],
      ['Remote Desktop', 'Enable and manage RDP to this PC', 'ms-settings:remotedesktop'],
      ['Clipboard', 'Clipboard history & sync across devices', 'ms-settings:clipboard'],
      ['About this PC', 'Device specs, PC name & Windows edition', 'ms-settings:about'],
      ['Bluetooth & devices', 'Pair Bluetooth & other wireless devices', 'ms-settings:bluetooth'],
      ['Printers & scanners', 'Add & manage printers & scanners', 'ms-settings:printers'],
      ['Mouse', 'Pointer speed, buttons & scrolling', 'ms-settings:mousetouchpad'],
      ['Touchpad', 'Gestures, taps & touchpad sensitivity', 'ms-settings:devices-touchpad'],
      ['Pen & Windows Ink', 'Pen buttons, handwriting & shortcuts', 'ms-settings:pen'],
      ['AutoPlay', 'Default actions for drives & memory cards', 'ms-settings:autoplay'],
      ['USB', 'USB connection alerts & power saving', 'ms-settings:usb'],
      ['Network status', 'Internet connection status & network reset', 'ms-settings:network-status'],
      ['Wi-Fi', 'Wireless networks & saved Wi-Fi networks', 'ms-settings:network-wifi'],
      ['Ethernet', 'Wired network adapter & IP settings', 'ms-settings:network-ethernet'],
      ['VPN', 'Add, connect & manage VPN connections', 'ms-settings:network-vpn'],
      ['Mobile hotspot', "Share this PC's internet connection", 'ms-settings:network-mobilehotspot'],
      ['Airplane mode', 'Turn all wireless radios on or off', 'ms-settings:network-airplanemode'],
      ['Proxy', 'Proxy server & automatic set-up script', 'ms-settings:network-proxy'],
      ['Personalization', 'Background, colours, themes & fonts', 'ms-settings:personalization'],
      ['Background', 'Desktop wallpaper, slideshow or colour', 'ms-settings:personalization-background'],
      ['Colors & accent', 'Light or dark mode & accent colour', 'ms-settings:colors'],
      ['Themes', 'Themes, desktop icons & mouse cursors', 'ms-settings:themes'],
      ['Lock screen', 'Lock screen picture, status & screen saver', 'ms-settings:lockscreen'],
      ['Start menu', 'Start layout, pins & recommendations', 'ms-settings:personalization-start'],
      ['Taskbar', 'Taskbar items, alignment & system tray', 'ms-settings:taskbar'],
      ['Fonts', 'Installed fonts & font downloads', 'ms-settings:fonts'],
      ['Installed apps', 'Uninstall or modify apps & programs', 'ms-settings:appsfeatures'],
      ['Default apps', 'Default apps by file type or link type', 'ms-settings:defaultapps'],
      ['Optional features', 'Add or remove optional Windows features', 'ms-settings:optionalfeatures'],
      ['Startup apps', 'Apps that start when you sign in', 'ms-settings:startupapps'],
      ['Your info', 'Microsoft account & profile picture', 'ms-settings:yourinfo'],
      ['Email & accounts', 'Email, calendar & work or school accounts', 'ms-settings:emailandaccounts'],
      ['Sign-in options', 'PIN, Windows Hello & security key', 'ms-settings:signinoptions'],
      ['Other users', 'Family & other user accounts', 'ms-settings:otherusers'],
      ['Windows Backup', 'Back up files, apps & settings', 'ms-settings:backup'],
      ['Date & time', 'Time zone, clock sync & date format', 'ms-settings:dateandtime'],
      ['Language & region', 'Display language, keyboards & region', 'ms-settings:regionlanguage'],
      ['Speech', 'Speech language & voice typing', 'ms-settings:speech'],
      ['Game Bar', 'Xbox Game Bar shortcuts', 'ms-settings:gaming-gamebar'],
      ['Game Mode', 'Prioritise games for smoother play', 'ms-settings:gaming-gamemode'],
      ['Captures', 'Game clips & screenshot settings', 'ms-settings:gaming-gamedvr'],
      ['Narrator', 'Screen reader that reads text aloud', 'ms-settings:easeofaccess-narrator'],
      ['Magnifier', 'Zoom in on part of the screen', 'ms-settings:easeofaccess-magnifier'],
      ['Color filters', 'Colour-blindness & greyscale filters', 'ms-settings:easeofaccess-colorfilter'],
      ['Contrast themes', 'High-contrast colour themes', 'ms-settings:easeofaccess-highcontrast'],
      ['Mouse pointer & touch', 'Pointer size, colour & touch indicator', 'ms-settings:easeofaccess-mousepointer'],
      ['Privacy & security', 'App permissions & Windows privacy', 'ms-settings:privacy'],
      ['Windows Security', 'Open Windows Security / Defender', 'ms-settings:windowsdefender'],
      ['Find my device', 'Locate a lost or stolen device', 'ms-settings:findmydevice'],
      ['For developers', 'Developer Mode & developer features', 'ms-settings:developers'],
      ['Camera privacy', 'Which apps may use your camera (webcam)', 'ms-settings:privacy-webcam'],
      ['Microphone privacy', 'Which apps may use your microphone', 'ms-settings:privacy-microphone'],
      ['Location privacy', 'Location services & app access to GPS', 'ms-settings:privacy-location'],
      ['Windows Update', 'Check for & install Windows updates', 'ms-settings:windowsupdate'],
      ['Update history', 'Installed updates & uninstall updates', 'ms-settings:windowsupdate-history'],
      ['Advanced update options', 'Active hours, restarts & optional updates', 'ms-settings:windowsupdate-options'],
      ['Windows Insider', 'Join the Insider Programme for previews', 'ms-settings:windowsinsider'],
      ['Delivery Optimization', 'Update bandwidth limits & peer sharing', 'ms-settings:delivery-optimization'],
      ['Troubleshoot', 'Run troubleshooters to fix problems', 'ms-settings:troubleshoot'],
      ['Recovery', 'Reset this PC & advanced startup', 'ms-settings:recovery'],
      ['Activation', 'Windows licence & product key', 'ms-settings:activation'],
    ],
    wtool: [
      ['About Windows', 'Windows version & build (winver)', 'winver'],
      ['System Configuration', 'Boot, services & startup (msconfig)', 'msconfig'],
      ['Task Manager', 'Processes, performance & startup apps', 'taskmgr'],
      ['Resource Monitor', 'Live CPU, memory, disk & network use', 'resmon'],
      ['Performance Monitor', 'Performance counters & data collectors', 'perfmon'],
      ['Reliability Monitor', 'Timeline of crashes, errors & updates', 'perfmon /rel'],
      ['DirectX Diagnostics', 'Graphics, sound & DirectX details', 'dxdiag'],
      ['System Information', 'Hardware & software summary', 'msinfo32'],
      ['Registry Editor', 'Browse & edit the registry', 'regedit'],
      ['Local Group Policy', 'Policy editor (Pro/Enterprise)', 'gpedit.msc'],
      ['Services', 'Start, stop & configure services', 'services.msc'],
      ['Device Manager', 'Hardware devices & drivers', 'devmgmt.msc'],
      ['Disk Management', 'Partitions, volumes & drive letters', 'diskmgmt.msc'],
      ['Event Viewer', 'Windows event logs & errors', 'eventvwr.msc'],
      ['Computer Management', 'Disks, services, users & event logs', 'compmgmt.msc'],
      ['Disk Cleanup', 'Free space by deleting junk files', 'cleanmgr'],
      ['Defragment & Optimize', 'Optimise & defragment drives', 'dfrgui'],
      ['User Accounts (advanced)', 'netplwiz — auto-logon & users', 'netplwiz'],
      ['Credential Manager', 'Saved passwords & Windows credentials', 'rundll32 keymgr.dll,KRShowKeyMgr'],
      ['Management Console', 'Empty MMC to add snap-ins', 'mmc'],
      ['Component Services', 'DCOM & COM+ configuration', 'dcomcnfg'],
      ['Character Map', 'Find & copy special characters', 'charmap'],
      ['ClearType Tuner', 'Tune how sharp text looks on screen', 'cttune'],
      ['Color Management', 'Colour profiles for displays & printers', 'colorcpl'],
      ['Driver Verifier', 'Stress-test drivers (advanced)', 'verifier'],
      ['Magnifier', 'Screen zoom tool', 'magnify'],
      ['On-Screen Keyboard', 'Type with a virtual keyboard', 'osk'],
      ['Steps Recorder', 'Record the steps that cause a problem', 'psr'],
      ['Snipping Tool', 'Screenshots & screen recordings', 'snippingtool'],
      ['Volume Mixer', 'Volume levels for each app', 'sndvol'],
      ['Malicious Software Removal', 'Microsoft MSRT scan', 'mrt'],
      ['System Restore', 'Roll back to a restore point', 'rstrui'],
      ['Display DPI scaling', 'Text & app scaling (DPI)', 'dpiscaling'],
      ['Default Programs', 'Default programs & file associations', 'computerdefaults'],
      ['Sync Center', 'Offline files & sync partnerships', 'mobsync'],
      ['Ease of Access Center', 'Accessibility tools & settings', 'utilman'],
      ['Windows Remote Assistance', 'Invite someone to help remotely', 'msra'],
      ['WordPad', 'Simple rich-text editor', 'write'],
      ['File Explorer', 'Browse files & folders', 'explorer'],
      ['System Properties', 'PC name, environment variables & more', 'sysdm.cpl'],
      ['Data Execution Prevention', 'DEP configuration', 'systempropertiesdataexecutionprevention'],
      ['Performance Options', 'Visual effects & virtual memory', 'systempropertiesperformance'],
      ['Advanced Startup', 'Reboot to recovery menu', 'shutdown /r /o /t 0'],
    ],
    cpl: [
      ['Control Panel (home)', 'The classic Control Panel', 'control'],
      ['All Control Panel items', 'God-Mode style full list', 'control /name Microsoft.DefaultLocation'],
      ['Programs & Features', 'Uninstall or change programs', 'appwiz.cpl'],
      ['Windows Features', 'Turn Windows features on or off', 'optionalfeatures'],
      ['Administrative Tools', 'Folder of administration consoles', 'control admintools'],
      ['Date and Time', 'Classic date, time & time zone dialog', 'timedate.cpl'],
      ['Region', 'Formats, location & system locale', 'intl.cpl'],
      ['Power Options', 'Power plans & lid or button actions', 'powercfg.cpl'],
      ['Sound', 'Playback & recording devices (classic)', 'mmsys.cpl'],
      ['Mouse Properties', 'Buttons, pointers & wheel (classic)', 'main.cpl'],
      ['Network Connections', 'Adapter list (ncpa.cpl)', 'ncpa.cpl'],
      ['Network & Sharing Center', 'Network status, sharing & adapters', 'control /name Microsoft.NetworkAndSharingCenter'],
      ['Internet Options', 'Legacy internet/proxy settings', 'inetcpl.cpl'],
      ['Windows Firewall', 'Defender Firewall', 'firewall.cpl'],
      ['System', 'Basic information about this PC', 'control /name Microsoft.System'],
      ['Device Manager (CPL)', 'Hardware & drivers via Control Panel', 'control /name Microsoft.DeviceManager'],
      ['Devices and Printers', 'Classic devices & printers view', 'control printers'],
      ['Fonts', 'Preview, install & remove fonts', 'control fonts'],
      ['User Accounts', 'Manage local user accounts', 'control userpasswords'],
      ['Credential Manager', 'Saved web & Windows passwords', 'control /name Microsoft.CredentialManager'],
      ['Programs Defaults', 'Default programs & AutoPlay settings', 'control /name Microsoft.DefaultPrograms'],
      ['AutoPlay', 'AutoPlay defaults for media & devices', 'control /name Microsoft.AutoPlay'],
      ['BitLocker', 'Drive encryption & recovery keys', 'control /name Microsoft.BitLockerDriveEncryption'],
      ['Color Management', 'Colour profiles & display calibration', 'control /name Microsoft.ColorManagement'],
      ['Ease of Access Center', 'Classic accessibility settings', 'control /name Microsoft.EaseOfAccessCenter'],
      ['File Explorer Options', 'Hidden files, extensions & view options', 'control folders'],
      ['Indexing Options', 'Search index locations & rebuild', 'control /name Microsoft.IndexingOptions'],
      ['Keyboard', 'Key repeat delay & cursor blink rate', 'control keyboard'],
      ['Mouse (CPL)', 'Classic mouse properties', 'control mouse'],
      ['Phone and Modem', 'Dialling rules & modem settings', 'telephon.cpl'],
      ['Recovery', 'Restore points & recovery drive', 'control /name Microsoft.Recovery'],
      ['RemoteApp Connections', 'RemoteApp & remote desktop connections', 'control /name Microsoft.RemoteAppAndDesktopConnections'],
      ['Security and Maintenance', 'Action Center (classic)', 'wscui.cpl'],
      ['Speech Recognition', 'Set up speech recognition & microphone', 'control /name Microsoft.SpeechRecognition'],
      ['Storage Spaces', 'Pool drives into storage spaces', 'control /name Microsoft.StorageSpaces'],
      ['Sync Center', 'Offline files & sync status', 'control /name Microsoft.SyncCenter'],
      ['Tablet PC Settings', 'Pen, touch & screen calibration', 'control /name Microsoft.TabletPCSettings'],
      ['Taskbar & Navigation', 'Taskbar & Start settings (classic)', 'control /name Microsoft.Taskbar'],
      ['Troubleshooting', 'Classic troubleshooters & history', 'control /name Microsoft.Troubleshooting'],
      ['Windows Mobility Center', 'Brightness, volume & battery at a glance', 'mblctr'],
      ['Work Folders', 'Sync work files from a server', 'control /name Microsoft.WorkFolders'],
    ],
    net: [
      ['IP configuration', 'Show IP address, subnet mask & gateway', 'ipconfig'],
      ['IP configuration (all)', 'Full adapter detail incl. DNS/MAC', 'ipconfig /all'],
      ['Flush DNS cache', 'Clear the DNS resolver cache', 'ipconfig /flushdns'],
      ['Display DNS cache', 'Show cached DNS records', 'ipconfig /displaydns'],
      ['Renew DHCP lease', 'Request a new IP address', 'ipconfig /renew'],
      ['Release DHCP lease', 'Give up the current IP address', 'ipconfig /release'],
      ['Ping (example)', 'Check reachability & latency', 'ping 1.1.1.1'],
      ['Trace route', 'Trace the network path to a host', 'tracert ' + SITE_HOST],
      ['DNS lookup', 'Query DNS for a host name', 'nslookup ' + SITE_HOST],
      ['Active connections', 'Open ports & connections with PIDs', 'netstat -ano'],
      ['Routing table', 'Show the IPv4 & IPv6 routes', 'route print'],
      ['ARP cache', 'IP-to-MAC address table', 'arp -a'],
      ['MAC addresses', 'Physical (MAC) address of each adapter', 'getmac /v'],
      ['Network shares', 'Folders shared by this PC', 'net share'],
      ['Wi-Fi profiles', 'Saved wireless network profiles', 'netsh wlan show profiles'],
      ['Wi-Fi report', 'Wireless connection history (HTML)', 'netsh wlan show wlanreport'],
      ['Reset Winsock', 'Repair the network stack', 'netsh winsock reset'],
      ['Reset TCP/IP', 'Reset the IP stack', 'netsh int ip reset'],
      ['Firewall status', 'Show Defender Firewall state', 'netsh advfirewall show allprofiles'],
    ],
    diag: [
      ['System information', 'OS, hardware, hotfixes & boot time', 'systeminfo'],
      ['Driver query', 'List installed drivers in detail', 'driverquery /v'],
      ['Running tasks', 'List running processes & their PIDs', 'tasklist'],
      ['Group Policy result', 'Applied policies (RSoP)', 'gpresult /r'],
      ['Environment variables', 'Show all environment variables', 'set'],
      ['File associations', 'Extension → type map', 'assoc'],
      ['Windows version', 'Show the Windows version number', 'ver'],
      ['Installed programs', 'List installed apps with winget', 'winget list'],
      ['BitLocker status', 'Encryption status of each drive', 'manage-bde -status'],
      ['Battery report', 'Detailed battery health HTML', 'powercfg /batteryreport'],
      ['Energy report', 'Power efficiency diagnostics (HTML)', 'powercfg /energy'],
      ['SFC scan', 'Repair protected system files', 'sfc /scannow'],
      ['DISM restore health', 'Repair the Windows component store', 'DISM /Online /Cleanup-Image /RestoreHealth'],
      ['Check disk', 'Scan drive C: for file-system errors', 'chkdsk C:'],
      ['Reset WMI repository', 'Rebuild a corrupt WMI repository', 'winmgmt /resetrepository'],
      ['Disable SMBv1', 'Remove the legacy SMB1 protocol', 'DISM /online /disable-feature /featurename:SMB1Protocol /norestart'],
      ['Open files', 'Files opened by users over the network', 'openfiles /query'],
      ['Uptime / boot time', 'When Windows last started', 'net statistics workstation'],
    ],
    power: [
      ['Shut down', 'Turn the PC off now', 'shutdown /s /t 0'],
      ['Restart', 'Reboot the PC now', 'shutdown /r /t 0'],
      ['Restart to firmware (UEFI)', 'Reboot into BIOS/UEFI', 'shutdown /r /fw /t 0'],
      ['Sign out', 'Log off the current session', 'shutdown /l'],
      ['Hibernate', 'Save the session to disk & power off', 'shutdown /h'],
      ['Sleep', 'Put the PC to sleep (suspend)', 'rundll32 powrprof.dll,SetSuspendState 0,1,0'],
      ['Lock workstation', 'Lock the screen (Win+L)', 'rundll32 user32.dll,LockWorkStation'],
      ['Abort shutdown', 'Cancel a pending shutdown or restart', 'shutdown /a'],
      ['Shutdown dialog', 'Remote shutdown dialog', 'shutdown /i'],
      ['Enable hibernation', 'Turn hibernate on (hiberfil.sys)', 'powercfg -h on'],
      ['Disable hibernation', 'Turn hibernate off (frees disk)', 'powercfg -h off'],
      ['High-performance plan', 'Switch to high performance', 'powercfg /setactive SCHEME_MIN'],
      ['Balanced plan', 'Switch to the balanced power plan', 'powercfg /setactive SCHEME_BALANCED'],
    ],
    admin: [
      ['AD Users and Computers', 'Manage users, groups & OUs', 'dsa.msc'],
      ['AD Sites and Services', 'Sites, subnets & replication', 'dssite.msc'],
      ['AD Domains and Trusts', 'Domain trusts & functional levels', 'domain.msc'],
      ['ADSI Edit', 'Low-level Active Directory editor', 'adsiedit.msc'],
      ['Group Policy Management', 'GPMC (RSAT)', 'gpmc.msc'],
      ['DNS Manager', 'Manage DNS zones & records', 'dnsmgmt.msc'],
      ['DHCP', 'DHCP scopes, leases & reservations', 'dhcpmgmt.msc'],
      ['Certification Authority', 'Issue & revoke certificates', 'certsrv.msc'],
      ['Certificate Templates', 'Manage certificate templates', 'certtmpl.msc'],
      ['Certificates (Local)', 'Local computer certificate store', 'certlm.msc'],
      ['Failover Cluster Manager', 'Manage failover clusters & roles', 'cluadmin.msc'],
      ['Hyper-V Manager', 'Virtual machines & virtual switches', 'virtmgmt.msc'],
      ['Server Manager', 'Server roles, features & dashboard', 'servermanager'],
      ['Shared Folders', 'Shares, sessions & open files', 'fsmgmt.msc'],
      ['Local Users and Groups', 'Local user accounts & groups', 'lusrmgr.msc'],
      ['Task Scheduler', 'Scheduled tasks & their triggers', 'taskschd.msc'],
      ['Print Management', 'Print servers, drivers & queues', 'printmanagement.msc'],
      ['Windows Firewall (advanced)', 'Inbound & outbound firewall rules', 'wf.msc'],
      ['Authorization Manager', 'Role-based access stores (AzMan)', 'azman.msc'],
      ['iSCSI Initiator', 'Connect to iSCSI storage targets', 'iscsicpl'],
    ],
    ps: [
      ['Windows Terminal', 'Tabs for PowerShell, CMD & WSL', 'wt'],
      ['Windows Terminal (admin)', 'Elevated terminal (prompts for UAC)', 'powershell -NoProfile -Command "Start-Process wt -Verb RunAs"'],
      ['PowerShell 7 (pwsh)', 'Cross-platform PowerShell 7', 'pwsh'],
      ['Windows PowerShell', 'Built-in PowerShell 5.1', 'powershell'],
      ['PowerShell ISE', 'PowerShell script editor', 'powershell_ise'],
      ['Command Prompt', 'Classic cmd.exe console', 'cmd'],
      ['Update all apps (winget)', 'Upgrade every app with winget', 'winget upgrade --all'],
      ['List installed (winget)', 'Installed apps as winget sees them', 'winget list'],
      ['Install App Installer', 'Get winget if missing', 'ms-windows-store://pdp/?productid=9NBLGGH4NNS1', 'launch'],
      ['Clear all temp files', 'Delete %temp% contents', 'del /q /f /s %temp%\\*'],
    ],
    office: [
      ['Outlook (normal)', 'Start Outlook as usual', 'outlook'],
      ['Outlook Safe Mode', 'Start without add-ins', 'outlook /safe'],
      ['Reset navigation pane', 'Rebuild the folder pane', 'outlook /resetnavpane'],
      ['Reset folder names', 'Rename default folders to your language', 'outlook /resetfoldernames'],
      ['Reset folders', 'Restore missing default folders', 'outlook /resetfolders'],
      ['Clean views', 'Restore the default folder views', 'outlook /cleanviews'],
      ['Clean reminders', 'Clear & regenerate reminders', 'outlook /cleanreminders'],
      ['Clean rules', 'Delete client & server rules', 'outlook /cleanrules'],
      ['Clean free/busy', 'Rebuild free/busy calendar data', 'outlook /cleanfreebusy'],
      ['Clean auto-complete', 'Clear the nickname cache', 'outlook /cleanautocompletecache'],
      ['Reset To-Do Bar', 'Reset the To-Do Bar layout', 'outlook /resettodobar'],
      ['Reset Quick Steps', 'Restore the default Quick Steps', 'outlook /resetquicksteps'],
      ['Choose profile', 'Pick a mail profile at start', 'outlook /profiles'],
      ['No preview', 'Start with the reading pane off', 'outlook /nopreview'],
      ['Inbox Repair Tool', 'Repair a PST (ScanPST)', '%ProgramFiles%\\Microsoft Office\\root\\Office16\\SCANPST.EXE'],
      ['Mail control panel', 'Mail profiles & data files', 'control mlcfg32.cpl'],
      ['Word', 'Start Microsoft Word', 'winword'],
      ['Excel', 'Start Microsoft Excel', 'excel'],
      ['Word Safe Mode', 'Start Word without add-ins', 'winword /safe'],
      ['Excel Safe Mode', 'Start Excel without add-ins', 'excel /safe'],
    ],
  };
  const ROW_KIND = { wset: 'launch', wtool: 'cmd', cpl: 'cmd', net: 'cmd', diag: 'cmd', power: 'cmd', admin: 'cmd', ps: 'cmd', office: 'cmd' };
  ['wset', 'wtool', 'cpl', 'net', 'diag', 'power', 'admin', 'ps', 'office'].forEach((c) => {
    ROWS[c].forEach((r) => {
      add(c, r[0], r[1], r[2], r[3] || ROW_KIND[c]);
    });
  });

  add('web', 'Edge — Orvalith', 'Open the VLT blog in Microsoft Edge', 'microsoft-edge:' + SITE, 'launch');
  add('web', 'Edge — InPrivate', 'Private browsing window in Edge', 'msedge --inprivate', 'cmd');
  add('web', 'Edge — IE Mode', 'Reload a site in Internet Explorer mode', 'msedge --ie-mode-force', 'cmd');
  add('web', 'Chrome — Orvalith', 'Open the VLT blog in Chrome', 'chrome ' + SITE, 'cmd');
  add('web', 'Chrome — Incognito', 'Private browsing window in Chrome', 'chrome --incognito', 'cmd');
  add('web', 'Chrome — Kiosk mode', 'Full-screen kiosk browser', 'chrome --kiosk ' + SITE, 'cmd');
  add('web', 'Chrome — Restore session', 'Reopen the tabs of the last session', 'chrome --restore-last-session', 'cmd');
  add('web', 'Firefox — Orvalith', 'Open the VLT blog in Firefox', 'firefox ' + SITE, 'cmd');
  add('web', 'Firefox — Private window', 'Private browsing window in Firefox', 'firefox -private-window', 'cmd');
  add('web', 'Firefox — Safe Mode', 'Start Firefox without add-ons', 'firefox -safe-mode', 'cmd');
  add('web', 'Firefox — Preferences', 'Open the Firefox settings page', 'firefox -preferences', 'cmd');

  add('fun', 'Star Wars (ASCIImation)', 'The classic ASCII Star Wars — the telnet original lives on as a website', ASCIIMATION, 'web');
  add('fun', 'Telehack', 'Retro simulated 1980s shell & net — still online', TELEHACK, 'web');
  add('fun', 'Weather in your terminal', new URL(WEATHER).host + ' — a full forecast rendered as text', WEATHER, 'web');
  add('fun', 'Hacker Typer', "Look busy — fake 'hacking' on screen", HACKER_TYPER, 'web');
  add('fun', 'Windows 93', 'A surreal parody OS in your browser', WIN93, 'web');
  add('fun', 'Internet Explorer (retired)', "IE was retired by Microsoft in 2022 — this opens Microsoft's official notice", IE_NOTICE, 'web');

  add('vlt', 'KRN Homepage', 'The Kestrune home page', SITE_HOME, 'web');
  add('vlt', 'Instructions', 'How to use the panel', SITE_HELP, 'web');
  add('vlt', 'Orvalith Blog', 'Guides, tips & downloads', SITE, 'web');
  add('vlt', 'GitHub repository', 'Source code & releases', REPO, 'web');
  add('vlt', 'Report a bug / Contact', 'Get in touch with support', SITE_CONTACT, 'web');
  add('vlt', 'YouTube', 'Video guides & demos', YOUTUBE, 'web');
  add('vlt', 'Facebook', 'Follow on Facebook', FACEBOOK, 'web');
  add('vlt', 'X (Twitter)', 'Follow ' + X_HANDLE + ' on X', X_PROFILE, 'web');
  add('vlt', 'Instagram', 'Follow on Instagram', INSTAGRAM, 'web');
  add('vlt', 'Pinterest', 'Orvalith on Pinterest', PINTEREST, 'web');

  // ---- Escape, state and matching ------------------------------------------
  function esc(v) {
    return String(v).replace(/[&<>"]/g, (ch) => {
      return ch === '&' ? '&amp;' : ch === '<' ? '&lt;' : ch === '>' ? '&gt;' : '&quot;';
    });
  }

  // Page state: the active category ('all', 'fav' or a category id) and the
  // trimmed, lower-cased search text. Set at start-up, never stored.
  let active;
  let query;

  // The tokens of the current query, split once per query rather than once
  // per entry: `matches` runs for every entry several times per keystroke.
  let tokQuery = null;
  let tokens = [];
  function queryTokens() {
    if (tokQuery !== query) {
      tokQuery = query;
      tokens = query ? query.split(/\s+/) : [];
    }
    return tokens;
  }

  function matches(e) {
    const t = queryTokens();
    if (!t.length) return true;
    const hay = (e.n + ' ' + e.d + ' ' + e.cmd).toLowerCase();
    for (let i = 0; i < t.length; i++) {
      if (hay.indexOf(t[i]) < 0) return false;
    }
    return true;
  }

  function counts() {
    const m = { all: 0 };
    CATS.forEach((c) => { m[c.id] = 0; });
    for (let i = 0; i < D.length; i++) {
      const e = D[i];
      if (!matches(e)) continue;
      m.all++;
      if (isFav(e)) m.fav++;
      m[e.c]++;
    }
    return m;
  }

  function pillClass(k) {
    return k === 'launch' ? 'launch' : k === 'web' ? 'web' : 'cmd';
  }
  function pillText(k) {
    return k === 'launch' ? 'Opens' : k === 'web' ? 'Web' : 'Command';
  }

  // ---- Rail --------------------------------------------------------------
  function catBtn(id, label, count) {
    return '<button type="button" class="cat' + (id === active ? ' on' : '') + '" data-id="' + esc(id) +
      '"><span class="dot"></span><span class="n">' + esc(label) + '</span><span class="c">' + count + '</span></button>';
  }

  function reducedMotion() {
    return !!(window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
  }

  function onCatClick() {
    const id = this.getAttribute('data-id');
    active = id;
    render();
    // The rail was rebuilt: keep the keyboard where it was.
    const again = rail.querySelector('.cat[data-id="' + id + '"]');
    if (again) again.focus({ preventScroll: true });
    main.scrollIntoView({ behavior: reducedMotion() ? 'auto' : 'smooth', block: 'start' });
  }

  function renderRail() {
    const m = counts();
    let h = '<div class="rail-h">Categories</div>' + catBtn('all', 'All settings', m.all);
    CATS.forEach((c) => { h += catBtn(c.id, c.name, m[c.id]); });
    rail.innerHTML = h;
    const btns = rail.getElementsByTagName('button');
    for (let i = 0; i < btns.length; i++) btns[i].onclick = onCatClick;
  }

  // ---- Cards and render ----------------------------------------------------
  // Built as one string per render and parsed once: far cheaper than creating
  // 280 cards node by node. Every inserted text goes through `esc`, which also
  // makes the description plain text.
  function cardHtml(e) {
    const fav = isFav(e);
    return '<div class="card"><div class="top"><h3>' + esc(e.n) + '</h3><span class="pill ' + pillClass(e.k) + '">' +
      pillText(e.k) + '</span></div><p>' + esc(e.d) + '</p><div class="chip"><span class="pfx">&gt; </span>' + esc(e.cmd) +
      '</div><div class="actions"><button type="button" class="act launch">' + svg('launch') + (e.k === 'web' ? 'Open' : 'Run') +
      '</button><button type="button" class="act">' + svg('copy') + 'Copy</button><span class="spacer"></span>' +
      '<button type="button" class="act fav' + (fav ? ' on' : '') + '" title="Add to favourites" aria-pressed="' + fav + '">' +
      svg('star') + '</button></div></div>';
  }

  function wireCard(el, e) {
    const acts = el.lastElementChild;
    const runBtn = acts.firstElementChild;
    runBtn.onclick = () => { runNative(e); };
    runBtn.nextElementSibling.onclick = () => { copyText(e.cmd); };
    acts.lastElementChild.onclick = () => {
      toggleFav(e);
      render();
      // The card was rebuilt (or is gone from the Favorites view).
      const i = shown.indexOf(e);
      if (i >= 0) main.querySelectorAll('.fav')[i].focus({ preventScroll: true });
    };
  }

  function cardEl(e) {
    const t = document.createElement('div');
    t.innerHTML = cardHtml(e);
    const el = t.firstElementChild;
    wireCard(el, e);
    return el;
  }

  function emptyHtml() {
    return '<div class="empty">' + svg('search') + '<h3>Nothing found</h3><div>No settings match \u201c' + esc(query) +
      '\u201d' + (active !== 'all' ? ' in this category' : '') + '.</div><button type="button" class="act" id="clr">Clear filters</button></div>';
  }

  function clearFilters() {
    q.value = '';
    query = '';
    active = 'all';
    render();
    q.focus();
  }

  // The entries on screen, in card order: the card handlers are attached by
  // position after the one parse.
  let shown = [];

  function render() {
    renderRail();
    const m = counts();
    count.innerHTML = '<b>' + m.all + '</b> matches';
    const ids = active === 'fav' ? ['fav'] : active === 'all' ? CATS.slice(1).map((c) => c.id) : [active];
    const names = {};
    CATS.forEach((c) => { names[c.id] = c.name; });
    let h = '';
    shown = [];
    ids.forEach((id) => {
      const list = D.filter((e) => (id === 'fav' ? isFav(e) : e.c === id) && matches(e));
      if (!list.length) return;
      h += '<div class="sec-h"><h2>' + esc(names[id]) + '</h2><span class="sub">' + list.length +
        '</span><span class="rule"></span></div><div class="grid">';
      for (let i = 0; i < list.length; i++) h += cardHtml(list[i]);
      h += '</div>';
      shown = shown.concat(list);
    });
    if (!shown.length) h = emptyHtml();
    main.innerHTML = h;
    if (shown.length) {
      const cards = main.getElementsByClassName('card');
      for (let i = 0; i < shown.length; i++) wireCard(cards[i], shown[i]);
    } else {
      $('#clr', main).onclick = clearFilters;
    }
  }

  // The search field's input, and the two search keys on the document.
  function onSearchInput() {
    query = q.value.trim().toLowerCase();
    render();
  }
  function onSearchKey(ev) {
    if (ev.key === '/' && document.activeElement !== q) {
      ev.preventDefault();
      q.focus();
      q.select();
    } else if (ev.key === 'Escape' && document.activeElement === q) {
      q.value = '';
      query = '';
      render();
      q.blur();
    }
  }

  // ---- Preferences -------------------------------------------------------
  // Storage is best effort: a page whose origin may not use it raises on
  // every access, and that must never reach the user.
  const FAVKEY = 'krn8_favs';
  const THEMEKEY = 'krn8_theme';

  function lsGet(k) {
    try {
      return window.localStorage.getItem(k);
    } catch (err) {
      return null;
    }
  }
  function lsSet(k, v) {
    try {
      window.localStorage.setItem(k, v);
    } catch (err) {
      /* storage refused or full: the value lives for this session only */
    }
  }

  // Favourite ids in the order they were added. Unknown and repeated ids are
  // kept as they are and written back.
  let favs = [];
  function loadFavs() {
    const raw = lsGet(FAVKEY);
    try {
      const v = JSON.parse(raw ? raw : '[]');
      favs = Array.isArray(v) ? v : [];
    } catch (err) {
      favs = [];
    }
  }
  function idOf(e) {
    return e.c + '|' + e.n;
  }
  function isFav(e) {
    return favs.indexOf(idOf(e)) >= 0;
  }
  function toggleFav(e) {
    const i = favs.indexOf(idOf(e));
    if (i >= 0) favs.splice(i, 1);
    else favs.push(idOf(e));
    lsSet(FAVKEY, JSON.stringify(favs));
  }

  function applyTheme(t) {
    document.documentElement.setAttribute('data-theme', t);
  }
  // The theme button: the opposite of what shows now, stored for good.
  function toggleTheme() {
    let cur = document.documentElement.getAttribute('data-theme');
    if (!cur) cur = window.matchMedia && window.matchMedia('(prefers-color-scheme: dark)').matches ? 'dark' : 'light';
    const next = cur === 'dark' ? 'light' : 'dark';
    applyTheme(next);
    lsSet(THEMEKEY, next);
  }

  // ---- Card actions and toasts -------------------------------------------
  function runNative(e) {
    const run = window.krnRun;
    if (typeof run !== 'function') {
      showToast('Run bridge unavailable');
      return;
    }
    const failed = (err) => {
      const msg = err != null ? err.message : undefined;
      showToast("Couldn't launch: " + (msg ? String(msg) : e.n));
    };
    try {
      run(e.cmd).then(() => { showToast('Launched: ' + e.n); }, failed);
    } catch (err) {
      showToast("Couldn't launch: " + e.n);
    }
  }

  function copied(s) {
    showToast('Copied: ' + s.slice(0, 42));
  }

  function copyFallback(s) {
    const back = document.activeElement;
    const ta = document.createElement('textarea');
    ta.value = s;
    ta.style.position = 'fixed';
    ta.style.top = '0';
    ta.style.left = '0';
    ta.style.opacity = '0';
    document.body.appendChild(ta);
    let ok = true;
    try {
      ta.focus();
      ta.select();
      document.execCommand('copy');
    } catch (err) {
      ok = false;
    } finally {
      ta.remove();
    }
    if (back && back !== document.body && back.isConnected) back.focus({ preventScroll: true });
    if (ok) copied(s);
    else showToast('Copy failed \u2014 select manually');
  }

  function copyText(t) {
    const s = String(t);
    const cb = navigator.clipboard;
    if (!cb || typeof cb.writeText !== 'function') {
      copyFallback(s);
      return;
    }
    let p;
    try {
      p = cb.writeText(s);
    } catch (err) {
      copyFallback(s);
      return;
    }
    Promise.resolve(p).then(() => { copied(s); }, () => { copyFallback(s); });
  }

  // One toast and one hide timer: a newer message replaces the older at once
  // and gets its own full 1900 ms.
  let toastTimer = 0;
  function showToast(msg) {
    toast.innerHTML = svg('ok') + '<span></span>';
    toast.lastChild.textContent = String(msg);
    toast.classList.add('show');
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { toast.classList.remove('show'); }, 1900);
  }

  // ---- Start-up lines -----------------------------------------------------
  // 3.
  loadFavs();
  active = 'all';
  query = '';
  const savedTheme = lsGet(THEMEKEY);
  if (typeof savedTheme === 'string' && savedTheme) applyTheme(savedTheme);
  $('#theme').addEventListener('click', toggleTheme);
  // 4.
  q.addEventListener('input', onSearchInput);
  document.addEventListener('keydown', onSearchKey);
  // 6.
  render();
