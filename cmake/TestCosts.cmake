# The long tests' COST, about their seconds on two cores. A parallel CTest run starts the tests of
# highest cost first. On a fresh clone CTest has no timings of its own and starts them in the
# order they were declared, so a long test declared late ran on alone at the end of the run.
# A cost here stands over CTest's timings of earlier runs, which give the other tests theirs.
# Included by tesk_tests (cmake/Tesk.cmake) in each test folder; the costs are set once the
# folder has declared all its tests.
function(tesk_test_costs)
  set(costs
    windows/tst_windowclose_e2e 46
    screen/tst_typeahead_e2e 27
    assist/tst_aipanel 25
    shell/tst_startup_e2e 24
    dashboard/tst_chartpages 22
    login/tst_loginsecret_e2e 22
    login/tst_sshsession 21
    protocol/tst_fuzz 18
    login/tst_loginhelp 17
    documents/tst_reports_e2e 16
    updater/tst_updater_x11_e2e 14
    documents/tst_reportexpansion 13
    editors/tst_webbrowser 12
    style/tst_stylepixmaps 12
    assist/tst_toasts 11
    install/tst_installedupdate 10
    assist/tst_autocomplete 10
    protocol/tst_hostileinput 10
    updater/tst_updaterflow 10
    dashboard/tst_gantt 10
    update/tst_sftproads 10
    foundation/tst_settings 9
    login/tst_sshwindows_e2e 9
    screen/tst_formscale_e2e 9
    editors/tst_editors_x11_e2e 9
    windows/tst_hostingdrag 8
    login/tst_loginmenus 8
    shell/tst_crashhandler 8
    update/tst_downloadmanager 8
    login/tst_loginform 8
    protocol/tst_frontcalldesktop 8
    windows/tst_visualmaximize 7
    screen/tst_clientlook_e2e 7
    windows/tst_containereventrouter 7
    update/tst_zipunzip 7
    dashboard/tst_ganttdrag 6
    screen/tst_logsecrets_e2e 6
    assist/tst_assist_e2e 6
    windows/tst_containerrouting 6
    protocol/tst_transport_e2e 6
    dashboard/tst_chartsloopback 6
    editors/tst_markdowneditor 6
    dashboard/tst_dashboardview 5
    dashboard/tst_dashboard_e2e 5
    screen/tst_modalclose 5
    screen/tst_mainroad_e2e 5
    protocol/tst_transport 5
    assist/tst_hilfechat 5
    assist/tst_fieldhelp 5
    windows/tst_hostinggeometry_e2e 4)
  while(costs)
    list(POP_FRONT costs test cost)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES COST ${cost})
    endif()
  endwhile()
endfunction()

# At the end of the folder: set_tests_properties reaches the tests of its own folder only.
cmake_language(DEFER CALL tesk_test_costs)
